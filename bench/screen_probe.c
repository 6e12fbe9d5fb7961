/* Watches the screen from outside the program, as a spectator would, and
 * times how long things take to show. It reads the X server's pixels
 * (MIT-SHM, so a large area costs a memory copy rather than a socket
 * transfer) in a tight loop with a short sleep between reads.
 *
 *   screen_probe startup RUNS X Y R G B -- PROGRAM [ARGS...]
 *       RUNS times: start the program, wait until the pixel (X, Y) has the
 *       colour R G B, then end the program. Prints one line per run:
 *       "startup_ms T" (from just before fork to the first read that saw
 *       the colour).
 *
 *   screen_probe command PORT COUNT X Y W H
 *       COUNT times: send "GET /scoreboard.html?a" to 127.0.0.1:PORT and wait
 *       until any pixel of the area X Y W H changes. Prints one line per
 *       command: "command_ms T" (from just before the request is written to
 *       the first read that saw the change), or "command_ms miss" when
 *       nothing changed within two seconds.
 *
 * Both print "poll_ms P" at the end: the mean time of one read of the
 * screen, which bounds the resolution of the figures. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Between two reads: short enough for sub-millisecond resolution, long
 * enough not to take a core away from the program being watched. */
#define POLL_SLEEP_US 200

static Display* display;
static XImage* image;
static XShmSegmentInfo segment;
static double pollTotal;
static long pollCount;

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void SleepUs(long us)
{
    struct timespec t = {0, us * 1000};
    nanosleep(&t, NULL);
}

static int OpenArea(int width, int height)
{
    display = XOpenDisplay(NULL);
    if (!display || !XShmQueryExtension(display)) {
        fprintf(stderr, "screen_probe: no display with MIT-SHM\n");
        return 0;
    }
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                            NULL, &segment, width, height);
    segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    /* Freed once every process has detached, also when this one dies. */
    shmctl(segment.shmid, IPC_RMID, NULL);
    return 1;
}

static void ReadArea(int x, int y)
{
    const double start = NowMs();
    XShmGetImage(display, DefaultRootWindow(display), image, x, y, AllPlanes);
    pollTotal += NowMs() - start;
    ++pollCount;
}

static size_t AreaBytes(void)
{
    return (size_t)image->bytes_per_line * image->height;
}

static int PixelIs(int r, int g, int b)
{
    const unsigned long p = XGetPixel(image, 0, 0);
    return (int)((p >> 16) & 0xff) == r && (int)((p >> 8) & 0xff) == g && (int)(p & 0xff) == b;
}

static int Startup(int runs, int x, int y, int r, int g, int b, char** program)
{
    if (!OpenArea(1, 1))
        return 1;
    for (int run = 0; run < runs; ++run) {
        ReadArea(x, y);
        if (PixelIs(r, g, b)) {
            fprintf(stderr, "screen_probe: the pixel has the colour before the start\n");
            return 1;
        }
        const double start = NowMs();
        const pid_t child = fork();
        if (child == 0) {
            execvp(program[0], program);
            _exit(127);
        }
        double seen = -1;
        while (NowMs() - start < 20000) {
            ReadArea(x, y);
            if (PixelIs(r, g, b)) {
                seen = NowMs() - start;
                break;
            }
            if (waitpid(child, NULL, WNOHANG) == child) {
                fprintf(stderr, "screen_probe: the program ended before it painted\n");
                return 1;
            }
            SleepUs(POLL_SLEEP_US);
        }
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
        if (seen < 0)
            printf("startup_ms miss\n");
        else
            printf("startup_ms %.2f\n", seen);
        fflush(stdout);
        /* The window must be gone from the screen before the next start. */
        for (int k = 0; k < 1000; ++k) {
            ReadArea(x, y);
            if (!PixelIs(r, g, b))
                break;
            SleepUs(2000);
        }
        SleepUs(300000);
    }
    printf("poll_ms %.3f\n", pollTotal / pollCount);
    return 0;
}

static int SendCommand(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    static const char request[] = "GET /scoreboard.html?a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request, sizeof request - 1) != (ssize_t)(sizeof request - 1)) {
        close(fd);
        return -1;
    }
    return fd;
}

static void Drain(int fd)
{
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

static int Command(int port, int count, int x, int y, int width, int height)
{
    if (!OpenArea(width, height))
        return 1;
    unsigned char* before = malloc(AreaBytes());
    for (int i = 0; i < count; ++i) {
        ReadArea(x, y);
        memcpy(before, image->data, AreaBytes());
        /* Connecting is part of what a browser waits for, so it is timed. */
        const double start = NowMs();
        const int fd = SendCommand(port);
        if (fd < 0) {
            fprintf(stderr, "screen_probe: cannot reach 127.0.0.1:%d\n", port);
            return 1;
        }
        double seen = -1;
        while (NowMs() - start < 2000) {
            ReadArea(x, y);
            if (memcmp(before, image->data, AreaBytes()) != 0) {
                seen = NowMs() - start;
                break;
            }
            SleepUs(POLL_SLEEP_US);
        }
        Drain(fd);
        if (seen < 0)
            printf("command_ms miss\n");
        else
            printf("command_ms %.2f\n", seen);
        /* Commands a person would send: the next one after the screen has
         * settled, as from a tap on a phone. */
        SleepUs(100000);
    }
    printf("poll_ms %.3f\n", pollTotal / pollCount);
    free(before);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 10 && strcmp(argv[1], "startup") == 0 && strcmp(argv[8], "--") == 0)
        return Startup(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]),
                       argv + 9);
    if (argc == 8 && strcmp(argv[1], "command") == 0)
        return Command(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]));
    fprintf(stderr,
            "usage: %s startup RUNS X Y R G B -- PROGRAM [ARGS...]\n"
            "       %s command PORT COUNT X Y W H\n",
            argv[0], argv[0]);
    return 2;
}
