// SPDX-License-Identifier: MIT
#include "Confinement.h"

#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <system_error>

namespace quarv::sandbox {

namespace {

bool setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

std::string applyResourceLimits(const ReaderLimits& limits) {
    std::string failed;
#ifndef QUARV_SANITIZED
    // The sanitizers reserve terabytes of address space for their shadow
    // memory: a bound on it would stop them before the first line runs.
    if (!setLimit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes)) failed += " RLIMIT_AS";
#endif
    // SIGXCPU at the soft bound, SIGKILL a second later should it be caught.
    if (!setLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1)) failed += " RLIMIT_CPU";
    if (!setLimit(RLIMIT_CORE, 0, 0)) failed += " RLIMIT_CORE";
    if (!setLimit(RLIMIT_FSIZE, 0, 0)) failed += " RLIMIT_FSIZE";
    // The workbook is opened once; nothing else is.
    if (!setLimit(RLIMIT_NOFILE, 8, 8)) failed += " RLIMIT_NOFILE";
    return failed;
}

void closeInheritedDescriptors() {
    if (::close_range(3, ~0u, 0) != 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
}

std::string installSyscallFilter() {
    // The zip library turns entry times into calendar time; the C library
    // would open the zone file at each turn unless the zone is settled first.
    // The times are never shown: UTC does. The reader has one thread until it
    // parses, so changing its environment here races with nothing.
    ::setenv("TZ", "UTC0", 1);  // NOLINT(concurrency-mt-unsafe)
    ::tzset();
    scmp_filter_ctx ctx = ::seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (ctx == nullptr) return "seccomp_init failed";
    int rc = 0;
    auto allow = [&](int call) {
        if (rc == 0) rc = ::seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0);
    };
    auto allowIf = [&](int call, scmp_arg_cmp cmp) {
        if (rc == 0) rc = ::seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, cmp);
    };

    // Memory: the readers' buffers, the allocator's arenas, thread stacks.
    // No mapping or protection change may make memory executable.
    allowIf(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    allowIf(SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)}) allow(call);

    // Threads (the .xlsx reader inflates and parses on workers): clone only
    // for a thread of this process, never for a new process. clone3 passes its
    // flags in memory a filter cannot see: it fails, and the C library falls
    // back to clone.
    allowIf(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    if (rc == 0) rc = ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    for (int call :
         {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
          SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(rt_sigprocmask),
          SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep),
          SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(restart_syscall), SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
        allow(call);
    }
    // abort() raises SIGABRT at itself, after restoring its default action.
    allow(SCMP_SYS(rt_sigaction));
    allowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())));

    // Output: the result on standard output, messages on standard error.
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        allowIf(call, SCMP_A0(SCMP_CMP_EQ, 1));
        allowIf(call, SCMP_A0(SCMP_CMP_EQ, 2));
    }
    allow(SCMP_SYS(close));

#ifdef QUARV_SANITIZED
    // The sanitizers' runtime tests whether memory is readable by writing it
    // into a pipe of its own: test builds only.
    for (int call : {SCMP_SYS(pipe2), SCMP_SYS(read), SCMP_SYS(write)}) allow(call);
#endif

    // Opening a file fails rather than ending the process: the C library
    // looks at a file or two on its own now and then (the allocator reads
    // /proc/sys/vm/overcommit_memory the first time it trims a thread's heap)
    // and copes with a refusal.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2)}) {
        if (rc == 0) rc = ::seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EACCES), call, 0);
    }

    if (rc == 0) rc = ::seccomp_load(ctx);
    ::seccomp_release(ctx);
    return rc == 0 ? std::string() : "seccomp: " + std::generic_category().message(-rc);
}

}  // namespace quarv::sandbox
