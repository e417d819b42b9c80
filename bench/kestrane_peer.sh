#!/usr/bin/env bash
# The viewer's picture reading and rendering beside peers on the same data: Pillow's
# Image.open + convert("RGBA") of the same 8192 x 8192 24-bit BMP, and VTK rendering the same
# 2000 x 2000 hills (vtkWarpScalar of a plane, the 4096 x 4096 picture as texture) offscreen at
# 1920 x 1080 on the same X server (llvmpipe). Three runs each; prints the medians and their
# ratios. Installs python3-pil and python3-vtk9 when missing; never run in CI.
#
#   bench/kestrane_peer.sh [release build folder with -DOV_BUILD_BENCH=ON, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/kestrane_bench"
[ -x "$bench" ] || { echo "no $bench: configure $build with -DOV_BUILD_BENCH=ON" >&2; exit 1; }

python=/usr/bin/python3
missing=()
"$python" -c "import PIL" 2>/dev/null || missing+=(python3-pil)
"$python" -c "import vtk" 2>/dev/null || missing+=(python3-vtk9)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" xvfb xauth
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTRANE_BENCH_BMP="$work/picture.bmp"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe QT_QPA_PLATFORM=xcb

cat >"$work/peer.py" <<'PY'
import sys, time, statistics, math
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
path = sys.argv[1]
t = []
for _ in range(3):
    s = time.perf_counter()
    Image.open(path).convert("RGBA").tobytes()
    t.append(time.perf_counter() - s)
print("pillow_ms", statistics.median(t) * 1000)

import numpy as np
import vtk
from vtk.util import numpy_support
n = 2000
plane = vtk.vtkPlaneSource()
plane.SetResolution(n - 1, n - 1)
plane.SetOrigin(0, 0, 0); plane.SetPoint1(3, 0, 0); plane.SetPoint2(0, 3, 0)
plane.Update()
r, c = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
z = (1 + np.sin(c / 90.0) * np.cos(r / 70.0)) * 0.1
poly = plane.GetOutput()
poly.GetPointData().SetScalars(numpy_support.numpy_to_vtk(z.ravel().astype(np.float32)))
warp = vtk.vtkWarpScalar(); warp.SetInputData(poly); warp.SetScaleFactor(1.0)
normals = vtk.vtkPolyDataNormals(); normals.SetInputConnection(warp.GetOutputPort())
pix = np.zeros((4096, 4096, 4), np.uint8)
idx = np.arange(4096 * 4096).reshape(4096, 4096) * 4
pix[..., 0] = (idx >> 12) & 255; pix[..., 1] = (idx >> 4) & 255; pix[..., 3] = 255
img = vtk.vtkImageData(); img.SetDimensions(4096, 4096, 1)
img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(pix.reshape(-1, 4), deep=1))
tex = vtk.vtkTexture(); tex.SetInputData(img); tex.InterpolateOn()
mapper = vtk.vtkPolyDataMapper(); mapper.SetInputConnection(normals.GetOutputPort())
mapper.ScalarVisibilityOff()
actor = vtk.vtkActor(); actor.SetMapper(mapper); actor.SetTexture(tex)
ren = vtk.vtkRenderer(); ren.AddActor(actor)
win = vtk.vtkRenderWindow(); win.SetOffScreenRendering(1); win.SetSize(1920, 1080)
win.AddRenderer(ren)
t = []
for i in range(3):
    s = time.perf_counter()
    if i: actor.Modified(); mapper.Modified()
    win.Render()
    t.append(time.perf_counter() - s)
print("vtk_ms", statistics.median(t) * 1000)
PY

ours=$(xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" --benchmark_format=csv 2>/dev/null)
load=$(echo "$ours" | awk -F, '/BM_LoadBmpToRgba/ {print $3}')
render=$(echo "$ours" | awk -F, '/BM_RenderGridWithDrape/ {print $3}')
peer=$(xvfb-run -a -s "-screen 0 1920x1080x24" "$python" "$work/peer.py" "$KESTRANE_BENCH_BMP")
pillow=$(echo "$peer" | awk '/pillow_ms/ {print $2}')
vtkms=$(echo "$peer" | awk '/vtk_ms/ {print $2}')
echo "BMP to RGBA: ours ${load} ms, Pillow ${pillow} ms, ratio $(echo "$load / $pillow" | bc -l)"
echo "render:      ours ${render} ms, VTK ${vtkms} ms, ratio $(echo "$render / $vtkms" | bc -l)"
