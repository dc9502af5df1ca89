// Runs the eye-contour graph in TensorFlow.js (its pure JavaScript CPU backend) on crops the
// library cut: eye-net-reference.mjs GRAPH.json CROPS.f32 COUNT OUT.json
import * as tf from '@tensorflow/tfjs';
import { readFileSync, writeFileSync } from 'fs';
import { dirname, join } from 'path';

const [graphPath, cropsPath, countText, outPath] = process.argv.slice(2);
const graph = JSON.parse(readFileSync(graphPath, 'utf8'));
const weightSpecs = graph.weightsManifest.flatMap((g) => g.weights);
const weightData = Buffer.concat(graph.weightsManifest.flatMap((g) => g.paths.map((p) => readFileSync(join(dirname(graphPath), p)))));
const handler = {
  load: async () => ({
    modelTopology: graph.modelTopology, format: graph.format, generatedBy: graph.generatedBy,
    convertedBy: graph.convertedBy, userDefinedMetadata: graph.userDefinedMetadata, weightSpecs,
    weightData: weightData.buffer.slice(weightData.byteOffset, weightData.byteOffset + weightData.byteLength),
  }),
};
await tf.setBackend('cpu');
const model = await tf.loadGraphModel(handler);
const count = Number(countText);
const bytes = readFileSync(cropsPath);
const crops = new Float32Array(bytes.buffer, bytes.byteOffset, count * 64 * 64 * 3);
const out = [];
for (let i = 0; i < count; ++i) {
  const input = tf.tensor4d(crops.slice(i * 64 * 64 * 3, (i + 1) * 64 * 64 * 3), [1, 64, 64, 3]);
  const result = model.execute(input);
  out.push(Array.from(result.dataSync()));
  tf.dispose([input, result]);
}
writeFileSync(outPath, JSON.stringify({ backend: tf.getBackend(), version: tf.version.tfjs, outputs: out }));
