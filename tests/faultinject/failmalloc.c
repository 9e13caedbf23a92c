/* An allocator shim that fails chosen allocations, for the fault-injection
 * tests.
 *
 * Preloaded into an interpreter (LD_PRELOAD, with PYTHONMALLOC=malloc so that
 * the interpreter's own objects come here too), it takes the C allocator's
 * entry points and passes each call on to the C library's allocator. Once
 * armed it counts the allocations and fails the k-th one (returns null with
 * errno ENOMEM), or the k-th and every one after it, until disarmed. C++
 * operator new reaches it through malloc, and aligned operator new through
 * aligned_alloc. free is left to the C library: every block still comes from
 * its allocator.
 *
 * glibc only: the pass-through uses glibc's exported __libc_* entry points,
 * which need no lookup (a dlsym lookup may itself allocate).
 */
#include <errno.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);

static int armed;
static int persistent;
static long target;  /* the allocation to fail, counted from 1 after arming; 0 fails none */
static long counted; /* allocations asked for since arming */
static long failed;  /* allocations failed since arming */
static long large;   /* malloc calls for 1 MiB or more since arming */

/* Starts counting from zero; fails the k-th allocation from now on (none for
 * k = 0), and with `fail_persistently` also every later one. */
void failmalloc_arm(long k, int fail_persistently) {
    counted = 0;
    failed = 0;
    large = 0;
    target = k;
    persistent = fail_persistently;
    armed = 1;
}

/* Stops failing; returns how many allocations were failed since arming. */
long failmalloc_disarm(void) {
    armed = 0;
    return failed;
}

/* How many allocations were asked for between arming and disarming. */
long failmalloc_counted(void) {
    return counted;
}

/* How many of them were malloc calls for 1 MiB or more: the module takes the
 * list of a cost dict's entries from malloc, so these count its reads of
 * large dicts. */
long failmalloc_counted_large(void) {
    return large;
}

static int must_fail(void) {
    if (!armed)
        return 0;
    long n = ++counted;
    if (target == 0 || n < target || (n > target && !persistent))
        return 0;
    ++failed;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) {
    if (armed && size >= ((size_t)1 << 20))
        ++large;
    return must_fail() ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    return must_fail() ? NULL : __libc_calloc(count, size);
}

/* realloc(block, 0) frees the block: it is not an allocation. */
void* realloc(void* block, size_t size) {
    if ((block == NULL || size != 0) && must_fail())
        return NULL;
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    return must_fail() ? NULL : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return must_fail() ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    if (must_fail())
        return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (block == NULL)
        return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(size_t size) {
    return must_fail() ? NULL : __libc_valloc(size);
}

void* pvalloc(size_t size) {
    return must_fail() ? NULL : __libc_pvalloc(size);
}
