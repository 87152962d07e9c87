#include <gtest/gtest.h>

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/devices/editable_device.h"

using namespace mivo;

// A forked child reseeds: its next idtag is not the parent's next one.
TEST(IdtagSource, ForkedChildDrawsItsOwnSequence) {
    (void)new_idtag();  // the parent's generator is seeded before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = new_idtag();
        const ssize_t written = write(fds[1], id.data(), id.size());
        _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    char buffer[32];
    ssize_t got = 0;
    while (got < 32) {
        const ssize_t n = read(fds[0], buffer + got, 32 - got);
        if (n <= 0) break;
        got += n;
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(got, 32);
    EXPECT_NE(std::string(buffer, 32), new_idtag());
}
