/* A venue full of phones: many phones that each fetch the scoreboard page
 * once a second, every time on a new connection as the shipped page does,
 * while a few scorers send commands. One thread, non-blocking sockets.
 *
 *   phone_crowd PORT PHONES SCORERS COMMAND_INTERVAL_MS SECONDS
 *
 * Phone i fetches GET /scoreboard.html at i/PHONES of each second, and
 * never has two fetches open: one that is late starts as soon as the last
 * ends. Each scorer sends POST /scoreboard.html?a, waits for the whole
 * answer, and sends the next COMMAND_INTERVAL_MS after the last was sent
 * (at once if it took longer). Everything goes to 127.0.0.1:PORT and stops
 * after SECONDS; a request not answered within 5 s counts as failed.
 *
 * A request is answered when the server has sent "HTTP/1.1 200 OK", a
 * Content-Length and exactly that many bytes of body, then closed. Times
 * run from just before connect to the close. Prints, one per line:
 *   pages N, pages_failed N, page_p50_ms T, page_p99_ms T, page_max_ms T,
 *   commands N, commands_failed N, command_p50_ms T, command_p99_ms T,
 *   command_max_ms T, phones_answered N (phones with every fetch answered). */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define TIMEOUT_MS 5000.0
#define RESPONSE_LIMIT (256 * 1024)

enum Kind { PHONE, SCORER };

struct Client {
    enum Kind kind;
    int fd;          /* -1 while idle */
    double due;      /* when the next request starts */
    double started;
    int sent;        /* the request is written */
    char* response;
    size_t length;
    int failures;
};

static struct sockaddr_in server;
static int epoll;
static double* pageTimes;
static double* commandTimes;
static long pages, pagesFailed, commands, commandsFailed;
static long pageCapacity, commandCapacity;

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void Record(double** times, long* count, long* capacity, double value)
{
    if (*count == *capacity) {
        *capacity = *capacity ? 2 * *capacity : 4096;
        *times = realloc(*times, (size_t)*capacity * sizeof **times);
        if (!*times) {
            perror("phone_crowd");
            exit(1);
        }
    }
    (*times)[(*count)++] = value;
}

/* A whole answer: the status line, a Content-Length, and that many bytes. */
static int Complete(const char* response, size_t length)
{
    static const char status[] = "HTTP/1.1 200 OK\r\n";
    if (length < sizeof status - 1 || memcmp(response, status, sizeof status - 1) != 0)
        return 0;
    const char* end = memmem(response, length, "\r\n\r\n", 4);
    const char* field = memmem(response, length, "Content-Length: ", 16);
    if (!end || !field || field > end)
        return 0;
    const long body = strtol(field + 16, NULL, 10);
    return body >= 0 && (size_t)(end + 4 - response) + (size_t)body == length;
}

static void Finish(struct Client* c, int ok, double now)
{
    epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    c->fd = -1;
    const double took = now - c->started;
    if (c->kind == PHONE) {
        if (ok)
            Record(&pageTimes, &pages, &pageCapacity, took);
        else
            ++pagesFailed;
        c->due += 1000.0;
    } else {
        if (ok)
            Record(&commandTimes, &commands, &commandCapacity, took);
        else
            ++commandsFailed;
    }
    if (!ok)
        ++c->failures;
    c->length = 0;
}

static void Start(struct Client* c, double now)
{
    c->started = now;
    c->sent = 0;
    c->length = 0;
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0) {
        perror("socket");
        exit(1);
    }
    struct epoll_event event = {.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP, .data.ptr = c};
    epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &event);
    if (connect(c->fd, (struct sockaddr*)&server, sizeof server) != 0 && errno != EINPROGRESS)
        Finish(c, 0, NowMs());
}

static void Send(struct Client* c)
{
    static const char page[] = "GET /scoreboard.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    static const char command[] = "POST /scoreboard.html?a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    const char* request = c->kind == PHONE ? page : command;
    const size_t length = c->kind == PHONE ? sizeof page - 1 : sizeof command - 1;
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error || send(c->fd, request, length, MSG_NOSIGNAL) != (ssize_t)length) {
        Finish(c, 0, NowMs());
        return;
    }
    c->sent = 1;
    struct epoll_event event = {.events = EPOLLIN | EPOLLRDHUP, .data.ptr = c};
    epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
}

static void Receive(struct Client* c)
{
    for (;;) {
        if (c->length == RESPONSE_LIMIT) {
            Finish(c, 0, NowMs());
            return;
        }
        const ssize_t n = recv(c->fd, c->response + c->length, RESPONSE_LIMIT - c->length, 0);
        if (n > 0) {
            c->length += (size_t)n;
        } else if (n == 0) {
            Finish(c, Complete(c->response, c->length), NowMs());
            return;
        } else {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Finish(c, 0, NowMs());
            return;
        }
    }
}

static int Compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Percentile(double* values, long count, double p)
{
    if (count == 0)
        return 0;
    long k = (long)(p / 100.0 * (double)(count - 1) + 0.5);
    return values[k < count ? k : count - 1];
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s PORT PHONES SCORERS COMMAND_INTERVAL_MS SECONDS\n", argv[0]);
        return 2;
    }
    const int port = atoi(argv[1]), phones = atoi(argv[2]), scorers = atoi(argv[3]);
    const double interval = atof(argv[4]), seconds = atof(argv[5]);
    if (port <= 0 || port > 65535 || phones < 0 || scorers < 0 || interval < 0 || seconds <= 0 ||
        seconds > 600) {
        fprintf(stderr, "phone_crowd: bad arguments\n");
        return 2;
    }
    server.sin_family = AF_INET;
    server.sin_port = htons((unsigned short)port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    epoll = epoll_create1(EPOLL_CLOEXEC);

    const int total = phones + scorers;
    struct Client* clients = calloc((size_t)total, sizeof *clients);
    const double begin = NowMs();
    for (int i = 0; i < total; ++i) {
        struct Client* c = &clients[i];
        c->kind = i < phones ? PHONE : SCORER;
        c->fd = -1;
        c->response = malloc(RESPONSE_LIMIT);
        if (!c->response) {
            perror("phone_crowd");
            return 1;
        }
        c->due = c->kind == PHONE ? begin + 1000.0 * i / (phones ? phones : 1)
                                  : begin + interval * (i - phones) / (scorers ? scorers : 1);
    }
    const double end = begin + seconds * 1000.0;

    struct epoll_event events[256];
    for (;;) {
        double now = NowMs();
        double next = end + TIMEOUT_MS;
        int open = 0;
        for (int i = 0; i < total; ++i) {
            struct Client* c = &clients[i];
            if (c->fd >= 0) {
                ++open;
                if (now - c->started > TIMEOUT_MS)
                    Finish(c, 0, now);
                else if (c->started + TIMEOUT_MS < next)
                    next = c->started + TIMEOUT_MS;
            }
            if (c->fd < 0 && now < end) {
                if (c->due <= now) {
                    if (c->kind == SCORER)
                        c->due = now + interval;
                    Start(c, now);
                    ++open;
                } else if (c->due < next) {
                    next = c->due;
                }
            }
        }
        if (now >= end && open == 0)
            break;
        const double wait = next - now;
        const int n = epoll_wait(epoll, events, 256, wait <= 0 ? 0 : (int)wait + 1);
        for (int k = 0; k < n; ++k) {
            struct Client* c = events[k].data.ptr;
            if (c->fd < 0)
                continue;
            if (!c->sent && (events[k].events & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
                Send(c);
            if (c->fd >= 0 && c->sent && (events[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                Receive(c);
        }
    }

    int answered = 0;
    for (int i = 0; i < phones; ++i)
        answered += clients[i].failures == 0;
    qsort(pageTimes, (size_t)pages, sizeof *pageTimes, Compare);
    qsort(commandTimes, (size_t)commands, sizeof *commandTimes, Compare);
    printf("pages %ld\npages_failed %ld\npage_p50_ms %.3f\npage_p99_ms %.3f\npage_max_ms %.3f\n", pages,
           pagesFailed, Percentile(pageTimes, pages, 50), Percentile(pageTimes, pages, 99),
           pages ? pageTimes[pages - 1] : 0.0);
    printf("commands %ld\ncommands_failed %ld\ncommand_p50_ms %.3f\ncommand_p99_ms %.3f\ncommand_max_ms %.3f\n",
           commands, commandsFailed, Percentile(commandTimes, commands, 50),
           Percentile(commandTimes, commands, 99), commands ? commandTimes[commands - 1] : 0.0);
    printf("phones_answered %d\n", answered);
    return 0;
}
