// What the X server was asked to draw on a display over a while: every rectangle of damage to the
// screen (the root window and everything on it), as the X Damage extension reports them raw. The
// benchmark report sets the main page's figures beside the floor window's with it.
//
// Usage: tabulon-area-drawn SECONDS   (on $DISPLAY)
// Prints one JSON object: the rectangles, the pixels they cover in all, and the median
// rectangle's width and height (by area) and the largest.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct {
  int width;
  int height;
} Size;

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int by_area(const void* a, const void* b) {
  const Size* x = a;
  const Size* y = b;
  const long ax = (long)x->width * x->height;
  const long ay = (long)y->width * y->height;
  return ax < ay ? -1 : ax > ay;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
    return 2;
  }
  const double seconds = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "area_drawn: cannot open the display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    fprintf(stderr, "area_drawn: the display has no Damage extension\n");
    return 1;
  }
  Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  // A new damage object starts with the whole screen damaged: that is not drawing.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  size_t count = 0;
  size_t room = 4096;
  Size* sizes = malloc(room * sizeof *sizes);
  double pixels = 0;
  const double end = now_s() + seconds;
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base + XDamageNotify) continue;
      const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
      if (count == room) {
        room *= 2;
        sizes = realloc(sizes, room * sizeof *sizes);
      }
      sizes[count].width = notify->area.width;
      sizes[count].height = notify->area.height;
      pixels += (double)notify->area.width * notify->area.height;
      ++count;
    }
    const double left = end - now_s();
    if (left <= 0) break;
    poll(&fd, 1, (int)(left * 1000) + 1);
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  qsort(sizes, count, sizeof *sizes, by_area);
  // The most common sizes, by count: a page that repaints one box each frame shows it here.
  Size common[3] = {{0, 0}, {0, 0}, {0, 0}};
  size_t common_count[3] = {0, 0, 0};
  for (size_t i = 0; i < count;) {
    size_t j = i;
    while (j < count && sizes[j].width == sizes[i].width && sizes[j].height == sizes[i].height) ++j;
    // Equal areas of different shapes are apart in the order; each run of one shape counts alone.
    const size_t run = j - i;
    for (int k = 0; k < 3; ++k) {
      if (run > common_count[k]) {
        for (int m = 2; m > k; --m) {
          common[m] = common[m - 1];
          common_count[m] = common_count[m - 1];
        }
        common[k] = sizes[i];
        common_count[k] = run;
        break;
      }
    }
    i = j;
  }
  const Size median = count > 0 ? sizes[count / 2] : (Size){0, 0};
  const Size largest = count > 0 ? sizes[count - 1] : (Size){0, 0};
  printf("{\"seconds\": %.3f, \"rectangles\": %zu, \"pixels\": %.0f, \"median_width\": %d, \"median_height\": %d, "
         "\"largest_width\": %d, \"largest_height\": %d, \"common\": [",
         seconds, count, pixels, median.width, median.height, largest.width, largest.height);
  for (int k = 0; k < 3 && common_count[k] > 0; ++k) {
    printf("%s[%d, %d, %zu]", k > 0 ? ", " : "", common[k].width, common[k].height, common_count[k]);
  }
  printf("]}\n");
  free(sizes);
  return 0;
}
