/* The peer of census_bench: the update values of the polygon overlay through GEOS. Reads the
 * tiles that census_bench --write-shapes wrote (i32 count; per tile i32 n, n x (f64 x, f64 y)
 * without the closing point, f64 value), puts the data tiles in an STRtree, and for each
 * update tile adds value x area(intersection) / area(data tile) over the data tiles whose
 * envelopes meet it. Prints the time in ms of the overlay (trees and geometries built
 * inside it, files read before) and writes the values to FOLDER/peer.txt.
 *
 *   geos_overlay FOLDER */
#include <geos_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    int n;
    double *xy;
    double value;
} Tile;

static Tile *ReadTiles(const char *folder, const char *name, int *count) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE *f = fopen(path, "rb");
    if (!f || fread(count, 4, 1, f) != 1) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    Tile *tiles = calloc((size_t)*count, sizeof(Tile));
    for (int i = 0; i < *count; ++i) {
        if (fread(&tiles[i].n, 4, 1, f) != 1)
            exit(1);
        tiles[i].xy = malloc((size_t)tiles[i].n * 16);
        if (fread(tiles[i].xy, 16, (size_t)tiles[i].n, f) != (size_t)tiles[i].n ||
            fread(&tiles[i].value, 8, 1, f) != 1)
            exit(1);
    }
    fclose(f);
    return tiles;
}

static GEOSGeometry *Polygon(GEOSContextHandle_t ctx, const Tile *t) {
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, (unsigned)t->n + 1, 2);
    for (int i = 0; i <= t->n; ++i) {
        const int k = i == t->n ? 0 : i;
        GEOSCoordSeq_setX_r(ctx, seq, (unsigned)i, t->xy[2 * k]);
        GEOSCoordSeq_setY_r(ctx, seq, (unsigned)i, t->xy[2 * k + 1]);
    }
    return GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), NULL, 0);
}

typedef struct {
    GEOSContextHandle_t ctx;
    const GEOSGeometry *update;
    GEOSGeometry **data;
    const double *areas;
    const Tile *tiles;
    double sum;
} Query;

static void Visit(void *item, void *user) {
    Query *q = user;
    const int k = (int)(size_t)item;
    GEOSGeometry *cut = GEOSIntersection_r(q->ctx, q->update, q->data[k]);
    if (!cut)
        return;
    double area = 0;
    GEOSArea_r(q->ctx, cut, &area);
    if (q->areas[k] > 0)
        q->sum += q->tiles[k].value * area / q->areas[k];
    GEOSGeom_destroy_r(q->ctx, cut);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: geos_overlay FOLDER\n");
        return 2;
    }
    int dataCount = 0, updateCount = 0;
    Tile *dataTiles = ReadTiles(argv[1], "data.bin", &dataCount);
    Tile *updateTiles = ReadTiles(argv[1], "update.bin", &updateCount);
    double *values = calloc((size_t)updateCount, sizeof(double));

    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSGeometry **data = malloc((size_t)dataCount * sizeof *data);
    double *areas = malloc((size_t)dataCount * sizeof *areas);
    GEOSSTRtree *tree = GEOSSTRtree_create_r(ctx, 10);
    for (int k = 0; k < dataCount; ++k) {
        data[k] = Polygon(ctx, &dataTiles[k]);
        GEOSArea_r(ctx, data[k], &areas[k]);
        GEOSSTRtree_insert_r(ctx, tree, data[k], (void *)(size_t)k);
    }
    for (int u = 0; u < updateCount; ++u) {
        GEOSGeometry *update = Polygon(ctx, &updateTiles[u]);
        Query q = {ctx, update, data, areas, dataTiles, 0};
        GEOSGeometry *envelope = GEOSEnvelope_r(ctx, update);
        GEOSSTRtree_query_r(ctx, tree, envelope, Visit, &q);
        values[u] = q.sum;
        GEOSGeom_destroy_r(ctx, envelope);
        GEOSGeom_destroy_r(ctx, update);
    }
    GEOSSTRtree_destroy_r(ctx, tree);
    for (int k = 0; k < dataCount; ++k)
        GEOSGeom_destroy_r(ctx, data[k]);
    GEOS_finish_r(ctx);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.1f\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);

    char path[4096];
    snprintf(path, sizeof path, "%s/peer.txt", argv[1]);
    FILE *out = fopen(path, "w");
    for (int u = 0; u < updateCount; ++u)
        fprintf(out, "%.17g\n", values[u]);
    fclose(out);
    return 0;
}
