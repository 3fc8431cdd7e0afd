// The control-code tests: the door output fixture with the interpreter's
// collections emptied and both families of codes switched on around every
// test, and a helper that starts a case afresh on a clear screen.
#pragma once

#include "platform/screen.h"
#include "terminal/codes.h"
#include "tests/terminal/output_fixture.h"

class Codes : public DoorOutputTest {
protected:
    void SetUp() override {
        DoorOutputTest::SetUp();
        ResetCodes();
        backquoteCodesOn = true;
        textCodesOn = true;
    }
    void TearDown() override {
        ResetCodes();
        backquoteCodesOn = true;
        textCodesOn = true;
        DoorOutputTest::TearDown();
    }
    // A clear screen in grey on black, the cursor at the top left, nothing
    // pending and nothing unread from the caller's side.
    void Fresh(Terminal t) {
        Use(t);
        HideStatusLine();
        ScreenClear();
        localAttr = 7;
        door.remoteAttr = 7;
        ResetCodes();
        Received();
    }
};
