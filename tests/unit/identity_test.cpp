// The installation's identity: made once (on POSIX kept owner-only), the same ID after a
// reload, and a file that cannot be read is reported, never replaced by a new key.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/files.h"
#include "scratch_folder.h"
#include "scratch_home.h"
#include "trust/computer_id.h"
#include "trust/identity.h"
#include "trust/identity_key.h"

namespace {
#ifndef _WIN32
int modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}
#endif

TEST(Identity, IsMadeOnceAndKeptForTheOwnerOnly) {
    ScratchHome home;
    std::string path;
    ASSERT_EQ(loadIdentity(&path), IdentityState::Ready);
#ifdef _WIN32
    EXPECT_EQ(path, home.folder + "\\Quorvalinthexa\\identity.key");
    EXPECT_EQ(readWholeFile(path).find("PRIVATE KEY"), std::string::npos);  // protected, not PEM
#else
    EXPECT_EQ(path, home.folder + "/config/quorvalinthexa/identity.pem");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(home.folder + "/config/quorvalinthexa"), 0700);
#endif
    const std::string id = ownComputerId();
    EXPECT_EQ(parseComputerId(id), id);
    const std::string stored = readWholeFile(path);

    forgetIdentity();
    ASSERT_EQ(loadIdentity(), IdentityState::Ready);
    EXPECT_EQ(ownComputerId(), id);
    EXPECT_EQ(readWholeFile(path), stored);
#ifndef _WIN32
    // Found loose (restored from a backup, made under another umask): tightened at start.
    const std::string folder = home.folder + "/config/quorvalinthexa";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    forgetIdentity();
    ASSERT_EQ(loadIdentity(), IdentityState::Ready);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(ownComputerId(), id);
#endif
}

TEST(Identity, AFileThatCannotBeReadIsNeverReplaced) {
    const char* stored[] = {
        "not a key",
        "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEI",  // torn
    };
    for (const char* text : stored) {
        ScratchHome home;
        const std::string path = identityPath();
        const std::string folder = path.substr(0, path.rfind(kPathSeparator));
        makeDirectory(folder.substr(0, folder.rfind(kPathSeparator)));
        makeDirectory(folder);
        writeWholeFile(path, text);
        EXPECT_EQ(loadIdentity(), IdentityState::Unreadable) << text;
        EXPECT_EQ(ownComputerId(), "");
        EXPECT_EQ(readWholeFile(path), text);
    }
}
}  // namespace
