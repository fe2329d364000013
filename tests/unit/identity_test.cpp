// The installation's identity on POSIX: made once and kept owner-only, the same ID after
// a reload, and a file that cannot be read is reported, never replaced by a new key.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch_folder.h"
#include "scratch_home.h"
#include "trust/computer_id.h"
#include "trust/identity.h"
#include "trust/identity_key.h"

namespace {
int modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(Identity, IsMadeOnceAndKeptForTheOwnerOnly) {
    ScratchHome home;
    std::string path;
    ASSERT_EQ(loadIdentity(&path), IdentityState::Ready);
    EXPECT_EQ(path, home.folder + "/config/quorvalinthexa/identity.pem");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(home.folder + "/config/quorvalinthexa"), 0700);
    const std::string id = ownComputerId();
    EXPECT_EQ(parseComputerId(id), id);
    const std::string stored = readWholeFile(path);

    forgetIdentity();
    ASSERT_EQ(loadIdentity(), IdentityState::Ready);
    EXPECT_EQ(ownComputerId(), id);
    EXPECT_EQ(readWholeFile(path), stored);
}

TEST(Identity, AFileThatCannotBeReadIsNeverReplaced) {
    const char* stored[] = {
        "not a key",
        "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEI",  // torn
    };
    for (const char* text : stored) {
        ScratchHome home;
        const std::string path = identityPath();
        mkdir((home.folder + "/config").c_str(), 0700);
        mkdir((home.folder + "/config/quorvalinthexa").c_str(), 0700);
        writeWholeFile(path, text);
        EXPECT_EQ(loadIdentity(), IdentityState::Unreadable) << text;
        EXPECT_EQ(ownComputerId(), "");
        EXPECT_EQ(readWholeFile(path), text);
    }
}
}  // namespace
#endif
