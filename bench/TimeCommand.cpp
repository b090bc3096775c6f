// SPDX-License-Identifier: MIT
// Runs a command several times with its output sent to /dev/null and prints
// "best_wall_ms best_cpu_ms peak_rss_kb": the shortest wall time, the shortest
// user+system time (from wait4, microsecond resolution) and the largest peak
// resident size over the runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    double bestWall = 1e300, bestCpu = 1e300;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid < 0) return 1;
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) < 0) return 1;
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpu = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        bestWall = std::min(bestWall, wall);
        bestCpu = std::min(bestCpu, cpu);
        peak = std::max(peak, usage.ru_maxrss);
    }
    std::printf("%.1f %.1f %ld\n", bestWall, bestCpu, peak);
    return 0;
}
