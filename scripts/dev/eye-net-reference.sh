#!/usr/bin/env bash
# Development only (needs the network; no test or CI run runs it): writes the reference outputs
# of the eye-contour model for a few eye crops of the setup.sh sample pictures, as the
# reference runtime computes them (TensorFlow.js, its pure JavaScript CPU backend, installed
# with npm into a scratch folder), into tests/imaging/core/EyeNetReference.inc. The crops are
# cut by the library's own code (bench/native/EyeNetCrops.cpp); the test cuts them again and
# checks the library's inference against these outputs.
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
"$native/zrv_eye_net_crops" "$cache/samples" "$work/crops.f32" "${crops[@]}"

if [ ! -d "$work/node_modules/@tensorflow/tfjs" ]; then
  (cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund @tensorflow/tfjs@4 >/dev/null)
fi
cp "$here/eye-net-reference.mjs" "$work/"
(cd "$work" && node eye-net-reference.mjs "$root/models/iris/iris.json" crops.f32 ${#crops[@]} outputs.json)

python3 - "$work/outputs.json" "$root/tests/imaging/core/EyeNetReference.inc" "${crops[@]}" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))
lines = ['// Written by scripts/dev/eye-net-reference.sh: the eye-contour model\'s outputs for these crops,',
         '// computed by TensorFlow.js %s (%s backend).' % (result['version'], result['backend']),
         '// Picture, centre x, y, side, roll, mirrored, then the 228 outputs.']
for spec, out in zip(sys.argv[3:], result['outputs']):
    name, cx, cy, side, angle, mirrored = spec.split(',')
    values = ', '.join('%.9gf' % v for v in out)
    lines.append('{"%s", %s, %s, %s, %s, %s, {%s}},' % (name, cx, cy, side, angle, 'true' if mirrored == '1' else 'false', values))
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
PY
echo "wrote tests/imaging/core/EyeNetReference.inc (${#crops[@]} crops)"
