// A run-time package with two classes, registered when the package is loaded.
#include "qlnplatform/Classes.h"

class TTestPkgFirst : public TComponent
{
    QLN_CLASS(TTestPkgFirst, TComponent)
    explicit TTestPkgFirst(TComponent *AOwner) : TComponent(AOwner) {}
};

class TTestPkgSecond : public TTestPkgFirst
{
    QLN_CLASS(TTestPkgSecond, TTestPkgFirst)
    explicit TTestPkgSecond(TComponent *AOwner) : TTestPkgFirst(AOwner) { SetTag(42); }
};

QLN_REGISTER_CLASS(TTestPkgFirst)
QLN_REGISTER_CLASS(TTestPkgSecond)
