#include "RunFixture.h"

namespace qrvn::app::test {
namespace {

using PasswordRules = RunFixture;

TEST_F(PasswordRules, WarningsAndAcceptance) {
    struct Case {
        std::string mode;
        std::string pwd;
        std::string confirm;  // empty: never entered
        std::string warning;  // empty: accepted
    };
    const std::string length = "The password length must be between 5 and 10 characters";
    const std::string spaces = "The password cannot contain empty spaces";
    const std::string differs = "The confirmation password is different";
    const Case cases[] = {
        {"-e", "abcd", "abcd", length},
        {"-e", "abcdefghijk", "abcdefghijk", length},
        {"-e", "ab cdef", "ab cdef", spaces},
        {"-e", "a b", "a b", spaces},            // and before a length too short
        {"-e", "abc de fghijklmn", "", spaces},  // spaces are told before the length
        {"-e", "Secret1", "secret1", differs},
        {"-e", "abcde", "", differs},  // the hint "PWD CONF" is compared
        {"-e",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "abc",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "abc",
         "The password contains characters that cannot be used"},
        {"-e", "abcde", "abcde", ""},
        {"-e", "abcdefghij", "abcdefghij", ""},
        {"-e",
         "\xE2\x82\xAC"
         "uro5",
         "\xE2\x82\xAC"
         "uro5",
         ""},
        // The header skips zero bytes: such a password could never be checked again.
        {"-e", std::string("secret1\0", 8), std::string("secret1\0", 8),
         "The password contains characters that cannot be used"},
        {"-d", std::string("\0secret1", 8), "",
         "The password contains characters that cannot be used"},
        {"-d", "abcde", "", ""},  // no confirmation when decrypting
        {"-d", "abcd", "", length},
    };
    qrvn::test::WriteFileBytes(dir / "f", "data");
    // Decryption needs a file the accepted password opens.
    qrvn::test::WriteFileBytes(dir / "g", "data");
    for (const Case& c : cases) {
        // Each accepted password leaves its file processed: the next case gets it back.
        if (!std::filesystem::exists(dir / "f")) qrvn::test::WriteFileBytes(dir / "f", "data");
        if (!std::filesystem::exists(dir / "g.QRVN")) Run({"-e", dir / "g"}, {"abcde", "abcde"});
        boxes.warnings.clear();
        Start({c.mode, c.mode == "-d" ? dir / "g.QRVN" : dir / "f"}, {});
        bool tried = false;
        platform->onWait = [&] {
            if (tried) {
                form->cmdCancel_Click();
                return;
            }
            tried = true;
            view->Type(Ctl::txtPwd, c.pwd);
            if (!c.confirm.empty()) view->Type(Ctl::txtPwd2, c.confirm);
            form->cmdOk_Click();
            if (!c.warning.empty()) {
                EXPECT_FALSE(view->controls[Ctl::picStatus].visible);
            }
        };
        platform->StartTimer().Fire();
        if (c.warning.empty()) {
            EXPECT_TRUE(boxes.warnings.empty()) << c.pwd;
        } else {
            EXPECT_EQ(boxes.warnings, std::vector<std::string>{c.warning}) << c.pwd;
        }
        if (c.warning == length || c.warning == spaces) {
            EXPECT_EQ(view->focus, Ctl::txtPwd);
            EXPECT_EQ(view->controls[Ctl::txtPwd].text, "");  // the box starts afresh
        }
    }
}

TEST_F(PasswordRules, ViewsShowExactlyTheirControls) {
    qrvn::test::WriteFileBytes(dir / "f", "data");
    Start({"-e", dir / "f"}, {});
    platform->onWait = [&] {
        EXPECT_TRUE(view->controls[Ctl::picPassword].visible);
        EXPECT_TRUE(view->controls[Ctl::txtPwd2].visible);
        EXPECT_TRUE(view->controls[Ctl::optEnc1].visible);
        EXPECT_TRUE(view->controls[Ctl::chkZip].visible);
        view->SetChecked(Ctl::chkShowStat, false);
        form->chkShowStat_Click();
        EXPECT_FALSE(view->controls[Ctl::pgbTotal].visible);
        EXPECT_FALSE(view->controls[Ctl::pgbPartial].visible);
        view->Type(Ctl::txtPwd, "secret1");
        view->Type(Ctl::txtPwd2, "secret1");
        form->cmdOk_Click();
        EXPECT_TRUE(view->controls[Ctl::picStatus].visible);
        EXPECT_FALSE(view->controls[Ctl::picPassword].visible);
        EXPECT_FALSE(view->controls[Ctl::chkZip].visible);
    };
    platform->StartTimer().Fire();
    // Statistics off: the label counts files instead of naming them.
    EXPECT_EQ(view->fileLabels.back(), "0/1");
}

// Whatever the rules accept opens again what it encrypted; whatever they refuse leaves the
// input as it was, and the program ends without a run.
TEST_F(PasswordRules, AcceptedPasswordsOpenWhatTheyMadeRefusedOnesTouchNothing) {
    using S = std::string;
    struct Case {
        S pwd;
        bool accepted;
    };
    const Case cases[] = {
        {"abcde", true},
        {"Zz9!#$%&()", true},
        {"tab\there", true},  // control characters other than NUL are held as they are
        {S("\x01\x02\x7f\x1b[0m", 7), true},
        {"\xE2\x82\xAC\xC3\xA9\xC3\xBF\xC2\xA7xy", true},  // Windows-1252 letters
        {"\xC2\x81\xC2\x8D\xC2\x90"
         "abc",
         true},  // its undefined bytes
        {S("secret1\0", 8), false},
        {S("\0secret1", 8), false},
        {S("sec\0ret1", 8), false},
        {"\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5", false},  // Greek: not in the code page
        {"\xFF\xFE"
         "abcde",
         false},  // not UTF-8
        {"pass word", false},
        {"abcd", false},
        {"abcdefghijk", false},
    };
    for (const Case& c : cases) {
        for (int cipher : {1, 2}) {
            SCOPED_TRACE(::testing::PrintToString(c.pwd) + " cipher " + std::to_string(cipher));
            qrvn::test::TempDir folder;
            const std::string input = folder / "f.txt";
            qrvn::test::WriteFileBytes(input, "some plain text");
            boxes.warnings.clear();
            Start({"-e", input}, {c.pwd, c.pwd, cipher});
            bool tried = false;
            auto answer = platform->onWait;
            platform->onWait = [&] {
                if (tried) return form->cmdCancel_Click();
                tried = true;
                answer();
            };
            platform->StartTimer().Fire();
            ASSERT_TRUE(platform->ended);
            if (!c.accepted) {
                EXPECT_EQ(boxes.warnings.size(), 1u);
                EXPECT_EQ(qrvn::test::ReadFileBytes(input), "some plain text");
                EXPECT_FALSE(std::filesystem::exists(input + ".QRVN"));
                continue;
            }
            ASSERT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
            ASSERT_TRUE(std::filesystem::exists(input + ".QRVN"));
            EXPECT_FALSE(std::filesystem::exists(input));
            Run({"-d", input + ".QRVN"}, {c.pwd});
            EXPECT_TRUE(boxes.warnings.empty());
            EXPECT_EQ(qrvn::test::ReadFileBytes(input), "some plain text");
            EXPECT_FALSE(std::filesystem::exists(input + ".QRVN"));
        }
    }
}

}  // namespace
}  // namespace qrvn::app::test
