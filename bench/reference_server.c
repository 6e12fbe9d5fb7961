/* The yardstick for the web control's speed: the least a CivetWeb program
 * can do per request. It answers every request with the bytes of one file
 * (a complete response that Tallion sent, captured by the benchmark script),
 * written from memory in one call, with the server options Tallion uses.
 *
 *   reference_server RESPONSE_FILE
 *
 * Listens on a free port of 127.0.0.1, prints "port N" on standard output,
 * and serves until standard input closes. */
#include <civetweb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char* response;
static size_t responseLength;

static int OnBeginRequest(struct mg_connection* connection)
{
    mg_write(connection, response, responseLength);
    return 1;
}

static int ReadFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    size_t capacity = 1 << 16;
    response = malloc(capacity);
    size_t n;
    while (response && (n = fread(response + responseLength, 1, capacity - responseLength, file)) > 0) {
        responseLength += n;
        if (responseLength == capacity)
            response = realloc(response, capacity *= 2);
    }
    fclose(file);
    return response != NULL;
}

int main(int argc, char** argv)
{
    if (argc != 2 || !ReadFile(argv[1])) {
        fprintf(stderr, "usage: %s RESPONSE_FILE\n", argv[0]);
        return 2;
    }
    mg_init_library(0);
    struct mg_callbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.begin_request = OnBeginRequest;
    const char* options[] = {
        "listening_ports", "127.0.0.1:0",
        "num_threads", "10",
        "request_timeout_ms", "2000",
        NULL,
    };
    struct mg_context* context = mg_start(&callbacks, NULL, options);
    if (!context) {
        fprintf(stderr, "reference_server: cannot start\n");
        return 1;
    }
    struct mg_server_port port;
    if (mg_get_server_ports(context, 1, &port) != 1) {
        mg_stop(context);
        return 1;
    }
    printf("port %d\n", port.port);
    fflush(stdout);
    while (getchar() != EOF) {
    }
    mg_stop(context);
    free(response);
    return 0;
}
