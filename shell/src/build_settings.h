#pragma once

// The vendor's settings of this build (CMake cache values): the default host record and the
// vendor's pages. The default host can be given at run time as well, for a demo or a site
// install: QLN_DEFAULT_HOST_NAME and QLN_DEFAULT_HOST_URL.

#include <QString>

namespace shell {

QString defaultHostName();
// The default record's address: the default host followed by "/qln" unless set at run time.
QString defaultHostURL();
QString vendorDomain();
QString vendorSecondDomain();
QString vendorSite();
QString vendorSupportMail();
QString vendorSignUpPage();
QString vendorLoginHelpPage();

} // namespace shell
