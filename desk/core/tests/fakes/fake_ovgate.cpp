// A facade for ovdesk's binding tests, placed in a test program directory as ovgate.so:
// every name ovdesk binds from ovgate, doing nothing. Variants hide one name through a
// version script.
#define FAKE_NAME(name)                                                                            \
    extern "C" __attribute__((visibility("default"))) int name() {                                 \
        return 0;                                                                                  \
    }

FAKE_NAME(ovAreGridsJoinable)
FAKE_NAME(ovCalcSlopeAspect)
FAKE_NAME(ovCheckReprojectParameters)
FAKE_NAME(ovGetUnitsNumFromCoordSys)
FAKE_NAME(ovColorizeGRD)
FAKE_NAME(ovExportGrid)
FAKE_NAME(ovGetMappableTable3dPoints)
FAKE_NAME(ovGetUnmappableTable3dPoints)
FAKE_NAME(ovGridCalculator)
FAKE_NAME(ovGridQuery)
FAKE_NAME(ovInit)
FAKE_NAME(ovInterVisibility)
FAKE_NAME(ovPointInspection)
FAKE_NAME(ovPoly2Pnt)
FAKE_NAME(ovRegionInspection)
FAKE_NAME(ovRegionStats)
FAKE_NAME(ovLineStats)
FAKE_NAME(ovLineInspection)
FAKE_NAME(ovPointInspectionVarA)
FAKE_NAME(ovRegionToGrid)
FAKE_NAME(ovReprojectGrid)
FAKE_NAME(ovResizeGrid)
FAKE_NAME(ovSpliceGrids)
FAKE_NAME(ovTerm)
FAKE_NAME(ovTrimGrid)
FAKE_NAME(ovViewShed)
FAKE_NAME(ovXSection)
FAKE_NAME(ovCopyGrid)
FAKE_NAME(ovDeleteGrid)
FAKE_NAME(ovCalcSlopeAspectVarA)
