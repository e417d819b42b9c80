/* The peer of terra_reproject_bench: the 16 million node positions of a 4000 x 4000 grid of
 * cell 25 m from (400000, 5000000) in UTM zone 31 on WGS 84, transformed to longitude and
 * latitude with proj_trans_generic, row by row. Prints the best of three runs in ms.
 *
 *   cc -O2 proj_node_positions.c -lproj -o proj_node_positions */
#include <proj.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kNodes = 4000 };

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(void) {
    PJ_CONTEXT *context = proj_context_create();
    PJ *utm = proj_create_crs_to_crs(context, "EPSG:32631", "EPSG:4326", NULL);
    PJ *op = utm ? proj_normalize_for_visualization(context, utm) : NULL;
    if (!op) {
        fprintf(stderr, "no transformation\n");
        return 1;
    }
    double *x = malloc(sizeof(double) * kNodes), *y = malloc(sizeof(double) * kNodes);
    double best = 1e300, checksum = 0;
    for (int run = 0; run < 3; ++run) {
        const double start = Now();
        for (int r = 0; r < kNodes; ++r) {
            for (int c = 0; c < kNodes; ++c) {
                x[c] = 400000 + 25.0 * c;
                y[c] = 5000000 + 25.0 * (kNodes - 1 - r);
            }
            proj_trans_generic(op, PJ_FWD, x, sizeof(double), kNodes, y, sizeof(double), kNodes,
                               NULL, 0, 0, NULL, 0, 0);
            checksum += x[0] + y[kNodes - 1];
        }
        const double ms = Now() - start;
        if (ms < best)
            best = ms;
    }
    printf("%.1f %.6f\n", best, checksum);
    free(x);
    free(y);
    proj_destroy(op);
    proj_destroy(utm);
    proj_context_destroy(context);
    return 0;
}
