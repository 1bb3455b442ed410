#pragma once

#include <functional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Runs fn as a user whom file modes bind: as itself, or, when the tests run as root, in a thread
// of its own that has become "nobody" (the raw calls change that thread alone, which then ends).
// False when that user cannot be taken on.
inline bool asBoundUser(const std::function<void()>& fn) {
    if (::geteuid() != 0) {
        fn();
        return true;
    }
    bool ran = false;
    std::thread other([&] {
        const long nobody = 65534;
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, nobody, nobody, nobody) != 0 ||
            ::syscall(SYS_setresuid, nobody, nobody, nobody) != 0)
            return;
        ran = true;
        fn();
    });
    other.join();
    return ran;
}
