/*
 * Tests TSpecialFolder. ToCsidl maps each kind from 0 to 29 to a fixed code and throws Exception
 * outside that range, and GetPath resolves kind 1 from XDG_CONFIG_HOME or HOME. EnvGuard sets a
 * variable for one loop pass and puts the previous value back, so cases do not leak into one
 * another.
 */
#include "engine/Tspecialfolder.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for one scope.
class EnvGuard
{
public:
    EnvGuard(const char* name, const char* value)
        : m_name(name)
    {
        // The old value is copied into a std::string because a later setenv may overwrite the
        // storage getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        // A null value unsets the variable, letting a case model it being absent.
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(TSpecialFolder, ToCsidlMapsTheThirtyKindsAndRefusesOthers)
{
    const int expected[30] = {0x1D, 0x1A, 0x0A, 0x1E, 0x19, 0x1F, 0x17, 0x16, 0x18, 0x03, 0x21, 0x00, 0x10, 0x11, 0x06,
                              0x14, 0x22, 0x01, 0x20, 0x13, 0x12, 0x05, 0x04, 0x1B, 0x02, 0x08, 0x09, 0x0B, 0x07, 0x15};
    for (int kind = 0; kind < 30; ++kind)
        EXPECT_EQ(TSpecialFolder::ToCsidl(kind), expected[kind]) << kind;
    for (int kind : {30, -1}) {
        try {
            TSpecialFolder::ToCsidl(kind);
            ADD_FAILURE() << kind;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("指定されたコードが見つかりません。"));
        }
        EXPECT_THROW(TSpecialFolder::GetPath(kind), Exception);
    }
}

TEST(TSpecialFolder, ApplicationDataIsTheConfigFolder)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // A relative or empty XDG_CONFIG_HOME falls back to HOME/.config, and trailing slashes are
    // dropped. A missing or relative HOME leaves no folder, giving empty text.
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf"},
        {"/x/conf/", "/home/u", "/x/conf"},
        {"relative", "/home/u", "/home/u/.config"},
        {"", "/home/u/", "/home/u/.config"},
        {nullptr, "/", "/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        const EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
        const EnvGuard home("HOME", c.home);
        EXPECT_EQ(TSpecialFolder::GetPath(1), QString::fromUtf8(c.expected))
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(TSpecialFolder, KindsWithoutAFolderHereGiveTheEmptyText)
{
    // These kinds are in range, so they give empty text instead of throwing.
    for (int kind : {11, 13, 21, 29})
        EXPECT_EQ(TSpecialFolder::GetPath(kind), QString()) << kind;
}

} // namespace
