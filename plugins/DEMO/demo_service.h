#pragma once

// The DEMO application's own service (DEMO/soap/demo.php): the port type DemoServerPort, the
// customer record it returns and the proxy over a SOAP client.

#include <qlnplatform/soap/InvokeRegistry.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <QList>
#include <QString>

#include <memory>

// Name and City travel as Base64 of their text.
struct Customer
{
    qint32 Id = 0;
    QString Name;
    QString City;
    double Balance = 0;

    static const platform::soap::TRemotableClass &Remotable();
};

using CustomerList = QList<Customer>;

class DemoServerPort
{
public:
    virtual ~DemoServerPort() = default;
    virtual QString GetServerTime() = 0;
    virtual QString Echo(const QString &text) = 0;
    virtual QString SlowEcho(const QString &text, qint32 milliseconds) = 0;
    // U_ID and pwd as the login service takes them, filter as Base64; a refusal comes back as
    // the Base64 text in error.
    virtual CustomerList ListCustomers(const QString &U_ID, const QString &pwd,
                                       const QString &filter, QString &error) = 0;
};

// A proxy over a client owned elsewhere (the module's, or the worker's of InvokeSOAPMethod).
std::unique_ptr<DemoServerPort> GetDemoServerPort(THTTPRIO *rio);
