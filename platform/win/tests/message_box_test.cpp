/*
 * Checks which button win::MessageBox answers with, both without a hook and through one. Without a
 * hook the default button is the answer and the text goes to stderr; with one, the hook gets the
 * arguments and its result is returned.
 */
#include "ovwin/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, DefaultButtonWithoutHook) {
    struct Case {
        unsigned type;
        int answer;
    } cases[] = {
        {win::MB_OK, win::IDOK},
        {win::MB_OKCANCEL | win::MB_DEFBUTTON2, win::IDCANCEL},
        {win::MB_YESNO | win::MB_ICONQUESTION, win::IDYES},
        {win::MB_YESNO | win::MB_DEFBUTTON2, win::IDNO},
        {win::MB_YESNOCANCEL | win::MB_DEFBUTTON3, win::IDCANCEL},
        {win::MB_ABORTRETRYIGNORE | win::MB_DEFBUTTON2, win::IDRETRY},
        {win::MB_RETRYCANCEL, win::IDRETRY},
    };
    // An empty hook clears one that may be set, so the default answers are what is tested.
    win::SetMessageBoxHook({});
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(win::MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("text"), std::string::npos);
    }
}

TEST(MessageBox, HookAnswersAndSeesArguments) {
    std::string seenText, seenCaption;
    unsigned seenType = 0;
    auto previous = win::SetMessageBoxHook(
        [&](void*, const std::string& text, const std::string& caption, unsigned type) {
            seenText = text;
            seenCaption = caption;
            seenType = type;
            return win::IDNO;
        });
    EXPECT_FALSE(previous);
    EXPECT_EQ(win::MessageBox(nullptr, "Overwrite?", "Ovrelle", win::MB_YESNO | win::MB_ICONQUESTION),
              win::IDNO);
    EXPECT_EQ(seenText, "Overwrite?");
    EXPECT_EQ(seenCaption, "Ovrelle");
    EXPECT_EQ(seenType, unsigned(win::MB_YESNO | win::MB_ICONQUESTION));
    // The hook refers to local variables of this test, so it must be removed before they go. The
    // true result shows that it was still installed.
    EXPECT_TRUE(win::SetMessageBoxHook({}));
}

}  // namespace
