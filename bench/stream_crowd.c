/* A venue whose browsers are pushed the game: many open streams of
 * GET /events, a few scorers sending commands, a few browsers fetching the
 * page, and connections that browsers open in advance and leave silent.
 * One thread, non-blocking sockets, one clock for every figure.
 *
 *   stream_crowd PORT STREAMS SCORERS COMMAND_INTERVAL_MS SILENT PAGERS
 *                PAGE_INTERVAL_MS SECONDS
 *
 * It goes through three steps, told apart on standard input and output so
 * that the caller can take its own figures of the server in between:
 *
 * 1. It opens STREAMS streams at once and waits (at most 30 s) until each
 *    has carried its first event, prints "streams_open N", "streams_refused
 *    N" and "ready", and waits for a line on standard input.
 * 2. For SECONDS: each scorer sends POST /scoreboard.html?a, waits for the
 *    whole answer and sends the next COMMAND_INTERVAL_MS after the last was
 *    sent (at once if it took longer); each pager does the same with GET
 *    /scoreboard.html every PAGE_INTERVAL_MS; SILENT connections are held
 *    open without a byte sent and opened again whenever the server closes
 *    one. A request not answered within 5 s has failed. Then it waits for
 *    the last answers, and for the streams to show the last command (at most
 *    2 s more), prints its figures and "loaded".
 * 3. It keeps reading the streams until standard input closes or the server
 *    has closed every stream, then prints what the streams carried meanwhile
 *    and "end".
 * Everything goes to 127.0.0.1:PORT, and it gives up by itself after
 * SECONDS + 15 minutes in all.
 *
 * A command's push latency, for one stream: the time that stream first saw
 * team A's score at the value (or above) that the command's answer shows,
 * less the time the whole answer arrived; an event that came before the
 * answer counts as 0. Its figures run over every (command, stream) pair;
 * "pairs_unseen" are those whose stream never showed the value.
 *
 * An answer is whole when the status line "HTTP/1.1 200 OK", a
 * Content-Length and that many bytes of body have come; a request's time
 * runs from just before connect to then. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define TIMEOUT_MS 5000.0
#define OPEN_LIMIT_MS 30000.0
#define GRACE_MS 2000.0
#define OVERALL_LIMIT_MS (15 * 60 * 1000.0)
#define RESPONSE_LIMIT (256 * 1024)
#define STREAM_BUFFER (16 * 1024)

enum Kind { STREAM, SCORER, PAGER, SILENT };
enum Step { OPENING, READY, LOADING, DRAINING, HOLDING };

struct Client {
    enum Kind kind;
    int fd; /* -1 while idle */
    double due;
    double started;
    int sent;
    char* buffer;
    size_t length;
    /* Streams only. */
    int headerRead;
    int firstEvent;
    long greatest;  /* the greatest score of team A seen */
    double* seenAt; /* [v - base - 1]: when a value above base was first seen */
};

struct Times {
    double* values;
    long count, capacity;
};

static struct sockaddr_in server;
static int epoll;
static enum Step step = OPENING;
static long base;         /* team A's score when the load began */
static long valueSlots;   /* how many values above base each stream keeps */
static struct Times pageTimes, commandTimes, silentHeld;
static long pagesFailed, commandsFailed;
static long* commandValues;
static double* commandAnswered;
static long answeredCommands, commandCapacity;
static long greatestAnswer = LONG_MIN;
static long streamsRefused, streamsLost, streamsEnded, loadEvents, heldEvents, keepAlives, silentReopened;

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void* Allocate(size_t size)
{
    void* p = calloc(1, size);
    if (!p) {
        perror("stream_crowd");
        exit(1);
    }
    return p;
}

static void Record(struct Times* times, double value)
{
    if (times->count == times->capacity) {
        times->capacity = times->capacity ? 2 * times->capacity : 4096;
        times->values = realloc(times->values, (size_t)times->capacity * sizeof *times->values);
        if (!times->values) {
            perror("stream_crowd");
            exit(1);
        }
    }
    times->values[times->count++] = value;
}

static int Compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Percentile(const double* sorted, long count, double p)
{
    if (count == 0)
        return 0;
    const long k = (long)(p / 100.0 * (double)(count - 1) + 0.5);
    return sorted[k < count ? k : count - 1];
}

static void PrintTimes(const char* name, struct Times* times)
{
    qsort(times->values, (size_t)times->count, sizeof *times->values, Compare);
    printf("%s_p50_ms %.3f\n%s_p99_ms %.3f\n%s_max_ms %.3f\n", name, Percentile(times->values, times->count, 50),
           name, Percentile(times->values, times->count, 99), name,
           times->count ? times->values[times->count - 1] : 0.0);
}

static void Watch(struct Client* c, unsigned events, int op)
{
    struct epoll_event event = {.events = events, .data.ptr = c};
    epoll_ctl(epoll, op, c->fd, &event);
}

static void Disconnect(struct Client* c)
{
    epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    c->fd = -1;
    c->length = 0;
}

static void Connect(struct Client* c, double now)
{
    c->started = now;
    c->sent = 0;
    c->length = 0;
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0) {
        perror("socket");
        exit(1);
    }
    /* A silent connection only waits for the server's close. */
    Watch(c, c->kind == SILENT ? EPOLLIN | EPOLLRDHUP : EPOLLOUT | EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
    if (connect(c->fd, (struct sockaddr*)&server, sizeof server) != 0 && errno != EINPROGRESS) {
        fprintf(stderr, "stream_crowd: connect: %s\n", strerror(errno));
        exit(1);
    }
}

/* --- streams ------------------------------------------------------------- */

static void StreamGone(struct Client* c)
{
    Disconnect(c);
    if (!c->firstEvent)
        ++streamsRefused;
    else if (step == HOLDING)
        ++streamsEnded;
    else
        ++streamsLost;
}

static void Seen(struct Client* c, long score, double now)
{
    if (score <= c->greatest)
        return;
    if (step >= LOADING) {
        long from = c->greatest > base ? c->greatest : base;
        for (long v = from + 1; v <= score && v - base - 1 < valueSlots; ++v)
            c->seenAt[v - base - 1] = now;
    }
    c->greatest = score;
}

/* One event: "data: {JSON}", a ": comment" or the "retry: MS" hint. */
static void StreamEvent(struct Client* c, const char* text, size_t length, double now)
{
    if (length >= 6 && memcmp(text, "data: ", 6) == 0) {
        const char* field = memmem(text, length, "\"scoreA\":", 9);
        if (field)
            Seen(c, strtol(field + 9, NULL, 10), now);
        c->firstEvent = 1;
        if (step == LOADING || step == DRAINING)
            ++loadEvents;
        else if (step == HOLDING)
            ++heldEvents;
    } else if (length >= 1 && text[0] == ':') {
        ++keepAlives;
    }
}

static void StreamReceive(struct Client* c)
{
    for (;;) {
        if (c->length == STREAM_BUFFER) {
            fprintf(stderr, "stream_crowd: an event longer than %d bytes\n", STREAM_BUFFER);
            StreamGone(c);
            return;
        }
        const ssize_t n = recv(c->fd, c->buffer + c->length, STREAM_BUFFER - c->length, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            StreamGone(c);
            return;
        }
        if (n < 0)
            return;
        const double now = NowMs();
        c->length += (size_t)n;
        size_t at = 0;
        if (!c->headerRead) {
            const char* end = memmem(c->buffer, c->length, "\r\n\r\n", 4);
            if (!end)
                continue;
            static const char ok[] = "HTTP/1.1 200 OK\r\n";
            if (memcmp(c->buffer, ok, sizeof ok - 1) != 0 ||
                !memmem(c->buffer, (size_t)(end - c->buffer), "text/event-stream", 17)) {
                StreamGone(c);
                return;
            }
            c->headerRead = 1;
            at = (size_t)(end + 4 - c->buffer);
        }
        for (;;) {
            const char* end = memmem(c->buffer + at, c->length - at, "\n\n", 2);
            if (!end)
                break;
            StreamEvent(c, c->buffer + at, (size_t)(end - (c->buffer + at)), now);
            at = (size_t)(end + 2 - c->buffer);
        }
        memmove(c->buffer, c->buffer + at, c->length - at);
        c->length -= at;
    }
}

/* --- requests -------------------------------------------------------------- */

static void Finished(struct Client* c, int ok, double now)
{
    Disconnect(c);
    if (c->kind == PAGER) {
        if (ok)
            Record(&pageTimes, now - c->started);
        else
            ++pagesFailed;
    } else {
        if (ok)
            Record(&commandTimes, now - c->started);
        else
            ++commandsFailed;
    }
}

/* The body's length when the answer is whole, or -1. */
static long WholeBody(const char* response, size_t length)
{
    static const char status[] = "HTTP/1.1 200 OK\r\n";
    if (length < sizeof status - 1 || memcmp(response, status, sizeof status - 1) != 0)
        return -1;
    const char* end = memmem(response, length, "\r\n\r\n", 4);
    const char* field = memmem(response, length, "Content-Length: ", 16);
    if (!end || !field || field > end)
        return -1;
    const long body = strtol(field + 16, NULL, 10);
    return body >= 0 && (size_t)(end + 4 - response) + (size_t)body == length ? body : -1;
}

static void Answered(struct Client* c, double now)
{
    if (c->kind == SCORER) {
        c->buffer[c->length] = '\0';
        const char* shown = strstr(c->buffer, "id=\"scoreA\">");
        if (!shown) {
            Finished(c, 0, now);
            return;
        }
        const long value = strtol(shown + 12, NULL, 10);
        if (answeredCommands == commandCapacity) {
            commandCapacity = commandCapacity ? 2 * commandCapacity : 4096;
            commandValues = realloc(commandValues, (size_t)commandCapacity * sizeof *commandValues);
            commandAnswered = realloc(commandAnswered, (size_t)commandCapacity * sizeof *commandAnswered);
            if (!commandValues || !commandAnswered) {
                perror("stream_crowd");
                exit(1);
            }
        }
        commandValues[answeredCommands] = value;
        commandAnswered[answeredCommands++] = now;
        if (value > greatestAnswer)
            greatestAnswer = value;
    }
    Finished(c, 1, now);
}

static void Send(struct Client* c)
{
    static const char page[] = "GET /scoreboard.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    static const char command[] = "POST /scoreboard.html?a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    static const char events[] = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    const char* request = c->kind == PAGER ? page : c->kind == SCORER ? command : events;
    const size_t length =
        c->kind == PAGER ? sizeof page - 1 : c->kind == SCORER ? sizeof command - 1 : sizeof events - 1;
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error || send(c->fd, request, length, MSG_NOSIGNAL) != (ssize_t)length) {
        if (c->kind == STREAM)
            StreamGone(c);
        else
            Finished(c, 0, NowMs());
        return;
    }
    c->sent = 1;
    Watch(c, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD);
}

static void Receive(struct Client* c)
{
    for (;;) {
        if (c->length == RESPONSE_LIMIT) {
            Finished(c, 0, NowMs());
            return;
        }
        const ssize_t n = recv(c->fd, c->buffer + c->length, RESPONSE_LIMIT - c->length, 0);
        if (n > 0) {
            c->length += (size_t)n;
            if (WholeBody(c->buffer, c->length) >= 0) {
                Answered(c, NowMs());
                return;
            }
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Finished(c, 0, NowMs());
            return;
        } else {
            return;
        }
    }
}

static void SilentClosed(struct Client* c, double now)
{
    char discard[4096];
    for (;;) {
        const ssize_t n = recv(c->fd, discard, sizeof discard, 0);
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        break;
    }
    Record(&silentHeld, now - c->started);
    Disconnect(c);
    if (step == LOADING) {
        ++silentReopened;
        Connect(c, now);
    }
}

/* --- the figures ----------------------------------------------------------------- */

static void PrintLoad(struct Client* clients, int streams, double seconds)
{
    printf("commands %ld\ncommands_failed %ld\n", commandTimes.count, commandsFailed);
    PrintTimes("command", &commandTimes);
    printf("pages %ld\npages_failed %ld\n", pageTimes.count, pagesFailed);
    PrintTimes("page", &pageTimes);
    printf("silent_reopened %ld\n", silentReopened);
    PrintTimes("silent_held", &silentHeld);
    printf("streams_lost %ld\nevents_per_stream_per_s %.2f\n", streamsLost,
           streams ? (double)loadEvents / streams / seconds : 0.0);

    struct Times latencies = {0};
    long unseen = 0, early = 0;
    for (long k = 0; k < answeredCommands; ++k) {
        const long slot = commandValues[k] - base - 1;
        for (int s = 0; s < streams; ++s) {
            const double at = slot >= 0 && slot < valueSlots ? clients[s].seenAt[slot] : 0;
            if (at == 0) {
                ++unseen;
                continue;
            }
            const double latency = at - commandAnswered[k];
            early += latency < 0;
            Record(&latencies, latency < 0 ? 0 : latency);
        }
    }
    printf("pairs %ld\npairs_unseen %ld\npairs_event_first %ld\n", latencies.count + unseen, unseen, early);
    PrintTimes("push", &latencies);
    printf("loaded\n");
    fflush(stdout);
    free(latencies.values);
}

/* --- the loop ----------------------------------------------------------------- */

static int ReadCommandLine(void)
{
    char line[256];
    const ssize_t n = read(STDIN_FILENO, line, sizeof line);
    return n > 0;
}

int main(int argc, char** argv)
{
    if (argc != 9) {
        fprintf(stderr,
                "usage: %s PORT STREAMS SCORERS COMMAND_INTERVAL_MS SILENT PAGERS PAGE_INTERVAL_MS SECONDS\n",
                argv[0]);
        return 2;
    }
    const int port = atoi(argv[1]), streams = atoi(argv[2]), scorers = atoi(argv[3]);
    const double commandInterval = atof(argv[4]);
    const int silent = atoi(argv[5]), pagers = atoi(argv[6]);
    const double pageInterval = atof(argv[7]), seconds = atof(argv[8]);
    if (port <= 0 || port > 65535 || streams < 0 || streams > 5000 || scorers < 0 || scorers > 1000 ||
        commandInterval < 10 || silent < 0 || silent > 5000 || pagers < 0 || pagers > 1000 || pageInterval < 10 ||
        seconds <= 0 || seconds > 600) {
        fprintf(stderr, "stream_crowd: bad arguments\n");
        return 2;
    }
    server.sin_family = AF_INET;
    server.sin_port = htons((unsigned short)port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    epoll = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event input = {.events = EPOLLIN | EPOLLHUP, .data.ptr = NULL};
    epoll_ctl(epoll, EPOLL_CTL_ADD, STDIN_FILENO, &input);

    /* A scorer sends at most one command per interval. */
    valueSlots = (long)(scorers * (seconds * 1000.0 / commandInterval + 2)) + 16;
    const int total = streams + scorers + pagers + silent;
    struct Client* clients = Allocate((size_t)total * sizeof *clients);
    const double begin = NowMs();
    for (int i = 0; i < total; ++i) {
        struct Client* c = &clients[i];
        c->kind = i < streams                    ? STREAM
                  : i < streams + scorers          ? SCORER
                  : i < streams + scorers + pagers ? PAGER
                                                   : SILENT;
        c->fd = -1;
        if (c->kind == STREAM) {
            c->buffer = Allocate(STREAM_BUFFER);
            c->seenAt = Allocate((size_t)valueSlots * sizeof *c->seenAt);
            c->greatest = LONG_MIN;
            Connect(c, begin);
        } else if (c->kind != SILENT) {
            c->buffer = Allocate(RESPONSE_LIMIT + 1);
        }
    }

    const double giveUp = begin + seconds * 1000.0 + OVERALL_LIMIT_MS;
    double loadEnd = 0, drainEnd = 0;
    struct epoll_event events[512];
    for (;;) {
        double now = NowMs();
        if (now > giveUp) {
            fprintf(stderr, "stream_crowd: gave up after %.0f s\n", (now - begin) / 1000);
            return 1;
        }
        double next = now + 1000.0;
        int live = 0, waiting = 0, busy = 0;
        for (int i = 0; i < streams; ++i) {
            live += clients[i].fd >= 0;
            waiting += clients[i].fd >= 0 && !clients[i].firstEvent;
        }
        if (step == OPENING && (waiting == 0 || now - begin > OPEN_LIMIT_MS)) {
            printf("streams_open %d\nstreams_refused %ld\nready\n", live - waiting, streamsRefused + waiting);
            fflush(stdout);
            step = READY;
        }
        if (step == LOADING || step == DRAINING) {
            for (int i = streams; i < streams + scorers + pagers; ++i) {
                struct Client* c = &clients[i];
                if (c->fd >= 0) {
                    ++busy;
                    if (now - c->started > TIMEOUT_MS)
                        Finished(c, 0, now);
                    else if (c->started + TIMEOUT_MS < next)
                        next = c->started + TIMEOUT_MS;
                }
                if (c->fd < 0 && step == LOADING) {
                    if (c->due <= now) {
                        c->due = now + (c->kind == SCORER ? commandInterval : pageInterval);
                        Connect(c, now);
                    } else if (c->due < next) {
                        next = c->due;
                    }
                }
            }
        }
        if (step == LOADING && now >= loadEnd) {
            step = DRAINING;
            for (int i = streams + scorers + pagers; i < total; ++i)
                if (clients[i].fd >= 0)
                    Disconnect(&clients[i]);
            continue;
        }
        if (step == DRAINING) {
            int behind = 0;
            for (int i = 0; i < streams; ++i)
                behind += clients[i].fd >= 0 && clients[i].greatest < greatestAnswer;
            if (busy == 0 && drainEnd == 0)
                drainEnd = now + GRACE_MS;
            if (drainEnd != 0 && (behind == 0 || now >= drainEnd)) {
                PrintLoad(clients, streams, seconds);
                step = HOLDING;
                continue;
            }
        }
        if (step == HOLDING && live == 0) {
            break;
        }
        const double wait = next - now;
        const int n = epoll_wait(epoll, events, 512, wait <= 0 ? 0 : (int)wait + 1);
        for (int k = 0; k < n; ++k) {
            struct Client* c = events[k].data.ptr;
            if (!c) {
                if (!ReadCommandLine()) {
                    epoll_ctl(epoll, EPOLL_CTL_DEL, STDIN_FILENO, NULL);
                    if (step == HOLDING)
                        goto done;
                    fprintf(stderr, "stream_crowd: standard input closed early\n");
                    return 1;
                }
                if (step == READY) {
                    base = LONG_MIN;
                    for (int i = 0; i < streams; ++i)
                        if (clients[i].greatest > base)
                            base = clients[i].greatest;
                    if (base == LONG_MIN)
                        base = 0;
                    now = NowMs();
                    loadEnd = now + seconds * 1000.0;
                    for (int i = streams; i < total; ++i) {
                        struct Client* r = &clients[i];
                        const int j = i - streams;
                        if (r->kind == SCORER)
                            r->due = now + commandInterval * j / scorers;
                        else if (r->kind == PAGER)
                            r->due = now + pageInterval * (j - scorers) / pagers;
                        else
                            Connect(r, now);
                    }
                    step = LOADING;
                }
                continue;
            }
            if (c->fd < 0)
                continue;
            const unsigned happened = events[k].events;
            if (c->kind == SILENT) {
                SilentClosed(c, NowMs());
                continue;
            }
            if (!c->sent && (happened & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
                Send(c);
            if (c->fd >= 0 && c->sent && (happened & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
                if (c->kind == STREAM)
                    StreamReceive(c);
                else
                    Receive(c);
            }
        }
    }
done:
    printf("held_events %ld\nkeep_alives %ld\nstreams_ended %ld\nend\n", heldEvents, keepAlives, streamsEnded);
    fflush(stdout);
    return 0;
}
