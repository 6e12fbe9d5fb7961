/* What a CivetWeb server's worker threads cost by themselves: the time
 * mg_start takes to start them, the memory they hold while idle, and the
 * time mg_stop takes to end them. The server has Tallion's options and
 * nothing to serve.
 *
 *   worker_cost THREADS
 *
 * Prints, one per line: start_ms T (mg_start), threads N (the process's
 * threads once started), rss_before_kib K (before mg_start),
 * rss_idle_kib K (half a second after it returned), stop_ms T (mg_stop). */
#define _GNU_SOURCE
#include <civetweb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long StatusField(const char* name)
{
    FILE* file = fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const size_t length = strlen(name);
    while (file && fgets(line, sizeof line, file)) {
        if (strncmp(line, name, length) == 0 && line[length] == ':') {
            value = strtol(line + length + 1, NULL, 10);
            break;
        }
    }
    if (file)
        fclose(file);
    return value;
}

int main(int argc, char** argv)
{
    const int threads = argc == 2 ? atoi(argv[1]) : 0;
    if (threads <= 0 || threads > 10000) {
        fprintf(stderr, "usage: %s THREADS\n", argv[0]);
        return 2;
    }
    mg_init_library(0);
    struct mg_callbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    char count[16];
    snprintf(count, sizeof count, "%d", threads);
    const char* options[] = {
        "listening_ports", "127.0.0.1:0",
        "num_threads", count,
        "request_timeout_ms", "2000",
        NULL,
    };
    const long before = StatusField("VmRSS");
    const double start = NowMs();
    struct mg_context* context = mg_start(&callbacks, NULL, options);
    const double started = NowMs();
    if (!context) {
        fprintf(stderr, "worker_cost: cannot start\n");
        return 1;
    }
    const struct timespec settle = {0, 500 * 1000 * 1000};
    nanosleep(&settle, NULL);
    const long idle = StatusField("VmRSS");
    const long running = StatusField("Threads");
    const double stop = NowMs();
    mg_stop(context);
    const double stopped = NowMs();
    printf("start_ms %.3f\nthreads %ld\nrss_before_kib %ld\nrss_idle_kib %ld\nstop_ms %.3f\n", started - start,
           running, before, idle, stopped - stop);
    return 0;
}
