/* Presses and releases keys through the XTEST extension, exactly as given.
 * Usage: xkey KEY...   where KEY is a keysym name (press and release),
 *        +NAME (press only) or -NAME (release only).
 * xdotool adds modifier presses of its own to some keys (it sends Control_L
 * along with Control_R), which would hide the difference between the two
 * Control keys that the scoreboard relies on. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <unistd.h>

static int send(Display* display, const char* name, int press, int release)
{
    const KeySym keysym = XStringToKeysym(name);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        fprintf(stderr, "xkey: unknown key %s\n", name);
        return 0;
    }
    if (press)
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    if (release)
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XSync(display, False);
    usleep(20000); /* let the client see the events one by one */
    return 1;
}

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xkey: cannot open display\n");
        return 1;
    }
    int ok = 1;
    for (int i = 1; i < argc && ok; ++i) {
        if (argv[i][0] == '+')
            ok = send(display, argv[i] + 1, 1, 0);
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            ok = send(display, argv[i] + 1, 0, 1);
        else
            ok = send(display, argv[i], 1, 1);
    }
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
