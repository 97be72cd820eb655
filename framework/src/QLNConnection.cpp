/*
 * Routes a URL to the first connection component of an owner whose script text occurs in it, and
 * leaves the connecting to that component's OnConnect handler. CheckURL only asks whether there is
 * a match, while the free MakeConnection also fires it.
 */
#include "qlnlib/QLNConnection.h"

TQLNConnection::TQLNConnection(TComponent *AOwner) : TComponent(AOwner) {}

TQLNConnection::~TQLNConnection() = default;

void TQLNConnection::MakeConnection(const QString &aURL)
{
    if (OnConnect)
        OnConnect(this, aURL);
}

bool TQLNConnection::Matches(const QString &aURL) const
{
    // An empty script would be contained in every URL, so it is ruled out first.
    return !m_connectionScript.isEmpty() && aURL.contains(m_connectionScript, Qt::CaseSensitive);
}

namespace {

TQLNConnection *firstMatch(TComponent *Owner, const QString &aURL)
{
    if (!Owner)
        return nullptr;
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        auto *connection = dynamic_cast<TQLNConnection *>(Owner->Components(i));
        if (connection && connection->Matches(aURL))
            return connection;
    }
    return nullptr;
}

} // namespace

bool CheckURL(TComponent *Owner, const QString &aURL)
{
    return firstMatch(Owner, aURL) != nullptr;
}

bool MakeConnection(TComponent *Owner, const QString &aURL)
{
    TQLNConnection *connection = firstMatch(Owner, aURL);
    if (!connection)
        return false;
    connection->MakeConnection(aURL);
    // True means a match was found, even if it has no OnConnect handler.
    return true;
}
