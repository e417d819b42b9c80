// ovHuffModel.
#include "export_frame.h"
#include "field_units.h"
#include "ovfield/ovfield.h"

namespace field {
namespace {

// The numbers up to 19 are metadata keys; those from 1803 on pick texts from the catalogue.
enum : int32_t {
    kZColumn = 7,
    kCellSize = 8,
    kSearchRadius = 9,
    kExponent = 10,
    kDisplayRadius = 11,
    kAttractiveness = 17,
    kHuffDistance = 18,
    kHuffSolution = 19,
    kTextHuffModel = 1803,
    kTextAllSites = 1805,
    kTextTradeArea = 1806,
    kTextCrowFly = 1807,
    kTextManhattan = 1808,
};

// The points are read before the arguments are checked, since the limit for site is the number of
// points in the file. A bad file is therefore reported ahead of a bad argument.
ApiErrorCode HuffModel(const char *pointFile, const char *output, double cellSize,
                       double searchRadius, double distanceExponent, double displayRadius,
                       int32_t metric, double attraction, int32_t site, ProgressCallback progress) {
    PointFileHeader header;
    GriddingJob *job;
    if (ApiErrorCode rc = BeginJob(pointFile, progress, &header, &job))
        return rc;
    // The negated comparison also turns away NaN, which a test for cellSize <= 0 would let
    // through. The checks below are written the same way.
    if (!(cellSize > 0))
        return kBadCellSize;
    if (!(searchRadius > 0))
        return kBadSearchRadius;
    // A site of 0 is accepted and stands for all sites; otherwise it may go up to the point count,
    // so a file of 12 points takes 0 to 12.
    if (!(distanceExponent >= 1 && distanceExponent <= 10) || !(displayRadius >= cellSize) ||
        (metric != 0 && metric != 1) || !(attraction >= 0) || site < 0 ||
        static_cast<uint32_t>(site) > job->pointCount)
        return kBadArgument;
    // A display radius beyond the search radius is cut back rather than refused: 8 with a search
    // radius of 5 becomes 5, and the metadata records 5.
    if (displayRadius > searchRadius)
        displayRadius = searchRadius;

    job->cellSize = cellSize;
    job->searchRadius = searchRadius;
    job->exponent = distanceExponent;
    job->displayRadius = displayRadius;
    job->metric = static_cast<uint16_t>(metric);
    job->huffAttraction = attraction;
    job->huffSite = static_cast<uint16_t>(site);
    job->huff = 1;
    // The sector count and point limits are fixed here because the export has no arguments for
    // them.
    job->sectors = 1;
    job->minPoints = 1;
    job->maxPoints = static_cast<uint16_t>(job->pointCount);
    job->factor = 1.0;
    TakeHeaderTexts(job, header, output);
    // Reads job->coordSys, so it has to follow TakeHeaderTexts.
    job->earth = IsLongLatCoordSys(job->coordSys) ? 1 : 0;
    if (ApiErrorCode rc = RunJob(job))
        return rc;

    Metadata meta(job->outputPath, CatalogueText(kTextHuffModel).c_str(), header);
    meta.Text(kZColumn, FieldText(header.zColumn, sizeof header.zColumn));
    // The one key tells the two kinds of result apart: all sites together, or the trade area of
    // the site whose number is set into the text.
    if (site == 0)
        meta.Text(kHuffSolution, CatalogueText(kTextAllSites));
    else
        meta.Text(kHuffSolution, FormatCatalogueNumber(kTextTradeArea, site));
    meta.Real(kCellSize, cellSize);
    meta.Real(kSearchRadius, searchRadius);
    meta.Real(kExponent, distanceExponent);
    meta.Real(kDisplayRadius, displayRadius);
    meta.Real(kAttractiveness, attraction);
    // The argument check admitted only 0 and 1, so whatever is not crow-fly is Manhattan here.
    meta.Text(kHuffDistance, CatalogueText(metric == 1 ? kTextCrowFly : kTextManhattan));
    meta.Close();
    return 0;
}

} // namespace
} // namespace field

extern "C" {

OVFIELD_API ApiErrorCode ovHuffModel(const char *pointFile, const char *output, double cellSize,
                                     double searchRadius, double distanceExponent,
                                     double displayRadius, int32_t metric,
                                     double attractivenessExponent, int32_t site,
                                     ProgressCallback progress) {
    // Capturing by reference is sound because Guarded runs the body before it returns, while the
    // parameters still exist.
    return field::Guarded([&] {
        return field::HuffModel(pointFile, output, cellSize, searchRadius, distanceExponent,
                                displayRadius, metric, attractivenessExponent, site, progress);
    });
}

OVFIELD_API decltype(ovHuffModel) ovHuffModelStdCall __attribute__((alias("ovHuffModel")));

} // extern "C"
