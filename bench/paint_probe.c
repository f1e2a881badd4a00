/* bench-paint-probe: starts a windowed program under the current X display,
 * reports when its window first shows page content, then its memory.
 *
 *   bench-paint-probe TITLE SETTLE_MS -- PROGRAM [ARGS...]
 *
 * "First paint" is the first moment at which the middle of the window titled
 * TITLE holds pixels that differ from the background #0e0f12 that the window
 * shows before the page draws (the top strip, where a menu bar may be, is
 * left out). The same rule is used for our program and for the minimal
 * window, so the two figures compare. After SETTLE_MS from the start, and
 * once no git child has run for 2 s, the PSS of the program and all its
 * descendants (WebKit's helper processes) is summed from /proc/PID/smaps_rollup. Then the process tree is ended.
 * Prints one JSON object on standard output. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static Window find_titled(Display* d, Window w, const char* title, int depth) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
  }
  if (depth == 0) return 0;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) found = find_titled(d, children[i], title, depth - 1);
    if (children) XFree(children);
  }
  return found;
}

/* Pixels in the middle of the window that are not the background. */
static long painted_pixels(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width < 50 || a.height < 50) return 0;
  int x0 = a.width / 20, y0 = a.height / 8, wd = a.width - 2 * x0, ht = a.height - y0 - a.height / 20;
  XImage* img = XGetImage(d, w, x0, y0, (unsigned)wd, (unsigned)ht, AllPlanes, ZPixmap);
  if (!img) return 0;
  long count = 0;
  for (int y = 0; y < ht; y += 2) {
    for (int x = 0; x < wd; x += 2) {
      unsigned long p = XGetPixel(img, x, y);
      int r = (int)((p >> 16) & 0xff), g = (int)((p >> 8) & 0xff), b = (int)(p & 0xff);
      if (abs(r - 0x0e) > 6 || abs(g - 0x0f) > 6 || abs(b - 0x12) > 6) ++count;
    }
  }
  XDestroyImage(img);
  return count;
}

static int parent_of(int pid) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* end = strrchr(buf, ')');
  int ppid = -1;
  if (end) sscanf(end + 2, "%*c %d", &ppid);
  return ppid;
}

static long pss_kb(int pid, char* comm, size_t comm_size) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  FILE* f = fopen(path, "r");
  comm[0] = 0;
  if (f) {
    if (fgets(comm, (int)comm_size, f)) comm[strcspn(comm, "\n")] = 0;
    fclose(f);
  }
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  f = fopen(path, "r");
  if (!f) return 0;
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "Pss: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

/* The program and every process below it. */
static int descendants(int root, int* out, int max) {
  int count = 0;
  out[count++] = root;
  for (int changed = 1; changed;) {
    changed = 0;
    DIR* dir = opendir("/proc");
    struct dirent* e;
    while (dir && (e = readdir(dir)) && count < max) {
      int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      int known = 0;
      for (int i = 0; i < count; ++i) known |= out[i] == pid;
      if (known) continue;
      int ppid = parent_of(pid);
      for (int i = 0; i < count; ++i) {
        if (out[i] == ppid) {
          out[count++] = pid;
          changed = 1;
          break;
        }
      }
    }
    if (dir) closedir(dir);
  }
  return count;
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: bench-paint-probe TITLE SETTLE_MS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* title = argv[1];
  int settle = atoi(argv[2]);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "bench-paint-probe: no X display\n");
    return 2;
  }

  double start = now_ms();
  pid_t pid;
  if (posix_spawnp(&pid, argv[4], NULL, NULL, argv + 4, environ) != 0) {
    perror("bench-paint-probe: spawn");
    return 2;
  }

  double mapped = -1, painted = -1;
  Window w = 0;
  while (now_ms() - start < 30000) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      fprintf(stderr, "bench-paint-probe: the program ended early\n");
      return 1;
    }
    if (!w) {
      w = find_titled(d, DefaultRootWindow(d), title, 3);
      if (w) mapped = now_ms() - start;
    }
    if (w && painted_pixels(d, w) >= 20) {
      painted = now_ms() - start;
      break;
    }
    sleep_ms(4);
  }

  while (now_ms() - start < settle) sleep_ms(50);
  /* Idle means no git run of the program is still going: wait (at most 60 s
   * more) until none has been seen for 2 s, so the figure is the window at
   * rest and not the refresh's children. */
  int pids[256];
  int n;
  char name[64];
  double quiet_since = now_ms(), limit = now_ms() + 60000;
  while (now_ms() < limit) {
    n = descendants(pid, pids, 256);
    int busy = 0;
    for (int i = 1; i < n && !busy; ++i) {
      pss_kb(pids[i], name, sizeof name);
      busy = strcmp(name, "git") == 0 || strncmp(name, "git-", 4) == 0;
    }
    if (busy) quiet_since = now_ms();
    else if (now_ms() - quiet_since >= 2000) break;
    sleep_ms(100);
  }
  n = descendants(pid, pids, 256);
  long total = 0;
  char comms[256][64];
  printf("{\"window_ms\": %.1f, \"first_paint_ms\": %.1f, \"processes\": [", mapped, painted);
  for (int i = 0; i < n; ++i) {
    long kb = pss_kb(pids[i], comms[i], sizeof comms[i]);
    total += kb;
    printf("%s{\"pid\": %d, \"comm\": \"%s\", \"pss_kb\": %ld}", i ? ", " : "", pids[i], comms[i], kb);
  }
  printf("], \"pss_kb\": %ld}\n", total);
  fflush(stdout);

  kill(pid, SIGTERM);
  for (int i = 0; i < 100 && waitpid(pid, NULL, WNOHANG) != pid; ++i) sleep_ms(20);
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
  /* Helpers that outlive the program would distort the next launch. */
  for (int i = 1; i < n; ++i) {
    char comm[64];
    pss_kb(pids[i], comm, sizeof comm);
    if (comm[0] && strcmp(comm, comms[i]) == 0) kill(pids[i], SIGKILL);
  }
  XCloseDisplay(d);
  return painted < 0 ? 1 : 0;
}
