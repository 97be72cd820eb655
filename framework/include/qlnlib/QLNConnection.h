#pragma once

// TQLNConnection lets a module react to a host address by the server script it names: the
// module owns one component per script it understands; the first whose script occurs in the
// address handles it.

#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/Classes.h"

#include <QString>

#include <functional>

class TQLNConnection;
using TQLNConnectionEvent = std::function<void(TObject *Sender, const QString &aURL)>;

class QLNLIB_EXPORT TQLNConnection : public TComponent
{
    QLN_CLASS(TQLNConnection, TComponent)

    explicit TQLNConnection(TComponent *AOwner);
    ~TQLNConnection() override;

    // published
    QString ConnectionScript() const { return m_connectionScript; }
    void SetConnectionScript(const QString &v) { m_connectionScript = v; }
    TQLNConnectionEvent OnConnect;

    // Runs OnConnect with aURL when it is assigned; its errors pass on unchanged.
    void MakeConnection(const QString &aURL);
    // Whether ConnectionScript occurs in aURL (exact case, anywhere); empty never matches.
    bool Matches(const QString &aURL) const;

private:
    QString m_connectionScript;
};

// Whether a TQLNConnection owned by Owner matches aURL.
QLNLIB_EXPORT bool CheckURL(TComponent *Owner, const QString &aURL);
// Runs the first matching TQLNConnection owned by Owner (in creation order); false when none.
QLNLIB_EXPORT bool MakeConnection(TComponent *Owner, const QString &aURL);
