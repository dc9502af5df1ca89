#!/usr/bin/env bash
# Development only (needs the network; no test or CI run runs it): writes the reference outputs
# of the eye-contour model for a few eye crops of the setup.sh sample pictures, and of the face
# mesh for a few face crops, as the reference runtime computes them (TensorFlow.js, its pure
# JavaScript CPU backend, installed with npm into a scratch folder), into
# tests/imaging/core/EyeNetReference.inc and FaceMeshReference.inc. The crops are cut by the
# library's own code (bench/native/EyeNetCrops.cpp); the test cuts them again and checks the
# library's inference against these outputs.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${ZRV_CACHE_DIR:-$root/.cache}
work=${ZRV_REFERENCE_WORK:-/tmp/zrv-eye-net-reference}
native=$work/native
mkdir -p "$work"

# Picture, centre x, y, side, roll (radians), mirrored: eyes of the two portraits as the engine
# finds them (the eye on the picture's right mirrored, as the engine shows it), one turned crop,
# and two crops without an eye.
crops=(
  grace_hopper.jpg,224,195,89.2,-0.049,0
  grace_hopper.jpg,305,191,89.2,-0.049,1
  astronaut.png,203,102,47.4,0.0465,0
  astronaut.png,246,104,47.4,0.0465,1
  grace_hopper.jpg,230,200,120,0.35,0
  chelsea.png,150,100,100,0.3,0
  coffee.png,300,200,200,0,1
)

cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j2 --target zrv_eye_net_crops >/dev/null
if [ ! -d "$work/node_modules/@tensorflow/tfjs" ]; then
  (cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund @tensorflow/tfjs@4 >/dev/null)
fi
cp "$here/eye-net-reference.mjs" "$work/"

# reference GRAPH.json INC WHAT CROP...: the graph's outputs on the crops, written to INC.
reference() {
  local graph=$1 inc=$2 what=$3
  shift 3
  "$native/zrv_eye_net_crops" "$cache/samples" "$work/crops.f32" "$@"
  (cd "$work" && node eye-net-reference.mjs "$graph" crops.f32 $# outputs.json)
  python3 - "$work/outputs.json" "$inc" "$what" "$@" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))
count = len(result['outputs'][0])
lines = ['// Written by scripts/dev/eye-net-reference.sh: the %s\'s outputs for these crops,' % sys.argv[3],
         '// computed by TensorFlow.js %s (%s backend).' % (result['version'], result['backend']),
         '// Picture, centre x, y, side, roll, mirrored, then the %d outputs.' % count]
for spec, out in zip(sys.argv[4:], result['outputs']):
    name, cx, cy, side, angle, mirrored = spec.split(',')[:6]
    # As float literals: a whole number needs its point ('1f' is no literal).
    texts = ['%.9g' % v for v in out]
    values = ', '.join(t + ('' if any(c in t for c in '.en') else '.0') + 'f' for t in texts)
    lines.append('{"%s", %s, %s, %s, %s, %s, {%s}},' % (name, cx, cy, side, angle, 'true' if mirrored == '1' else 'false', values))
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
PY
  echo "wrote $inc ($# crops)"
}

reference "$root/models/iris/iris.json" "$root/tests/imaging/core/EyeNetReference.inc" "eye-contour model" "${crops[@]}"

# The face mesh: the two portraits' faces as the engine frames them (the second mirrored), one
# turned and shifted, and one crop without a face.
faces=(
  grace_hopper.jpg,267.1,245.6,275.7,-0.049,0,192
  astronaut.png,223.2,131,146.2,0.0465,1,192
  grace_hopper.jpg,250,230,320,0.35,0,192
  coffee.png,300,200,300,0,0,192
)
reference "$root/models/facemesh/facemesh.json" "$root/tests/imaging/core/FaceMeshReference.inc" "face mesh" "${faces[@]}"
