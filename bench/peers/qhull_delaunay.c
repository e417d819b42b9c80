/* Peer timing: Qhull's Delaunay triangulation (qdelaunay options) of the benchmark's points. */
#include <libqhull_r/qhull_ra.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Returns monotonic seconds, so only the difference of two calls has meaning. */
static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f)
        return 2;
    fseek(f, 0, SEEK_END);
    /* A record is three 8-byte doubles; the division drops a partial tail, so 50 bytes give n = 2. */
    const long n = ftell(f) / 24;
    fseek(f, 0, SEEK_SET);
    double *rec = malloc(n * 24);
    if (fread(rec, 24, n, f) != (size_t)n)
        return 2;
    fclose(f);
    double best = 1e30;
    long facets = 0;
    for (int run = 0; run < 3; ++run) {
        /* Passing True below hands this array to Qhull, which frees it, so every run allocates and
           fills a new one. */
        coordT *points = malloc(n * 2 * sizeof(coordT));
        for (long i = 0; i < n; ++i) {
            points[2 * i] = rec[3 * i];
            points[2 * i + 1] = rec[3 * i + 1];
        }
        qhT context;
        qhT *qh = &context;
        QHULL_LIB_CHECK
        qh_zero(qh, stderr);
        const double start = Now();
        char options[] = "qhull d Qbb Qc Qz Q12";
        const int code = qh_new_qhull(qh, 2, (int)n, points, True, options, NULL, stderr);
        const double stop = Now();
        if (code != 0)
            return 3;
        facetT *facet;
        facets = 0;
        /* Facets of the upper hull are not Delaunay regions and are skipped. Cocircular points can
           share one facet, so a square may count 1, not 2. */
        FORALLfacets {
            if (!facet->upperdelaunay)
                ++facets;
        }
        int curlong, totlong;
        /* Long memory goes first, then the short blocks, while context is still in scope. */
        qh_freeqhull(qh, !qh_ALL);
        qh_memfreeshort(qh, &curlong, &totlong);
        if (stop - start < best)
            best = stop - start;
    }
    printf("qhull %ld points %ld triangles %.1f ms\n", n, facets, best * 1e3);
    return 0;
}
