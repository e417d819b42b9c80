// The first drawing of the scene with fixed-function OpenGL into the current context: the
// scene set-up (lights and material), the camera transform, then every visible grid as
// lit triangle strips.
#pragma once

namespace kestrane {

class CKsDoc;

// Lights, material and modes of the view (shininess x 12.7); the light is placed while the
// model-view matrix is the identity, before the camera.
void SetupScene(const CKsDoc &doc);
// Projection and look-at of the scene's camera for a picture of width x height.
void ApplyCamera(const CKsDoc &doc, int width, int height, double nearPlane);
// Every visible grid in index order, at full resolution.
void DrawGrids(const CKsDoc &doc);

} // namespace kestrane
