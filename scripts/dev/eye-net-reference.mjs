// Runs a landmark graph of the face engine in TensorFlow.js (its pure JavaScript CPU backend) on
// crops the library cut: eye-net-reference.mjs GRAPH.json CROPS.f32 COUNT OUT.json. The
// eye-contour graph's one output; the face mesh's points, then its face flag.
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
const side = Number(graph.modelTopology.node.find((n) => n.op === 'Placeholder').attr.shape.shape.dim[1].size);
const outputs = graph.signature && graph.signature.outputs;
const names = outputs && outputs.output_mesh
  ? [outputs.output_mesh.name, outputs.output_faceflag.name].map((n) => n.replace(/:0$/, ''))
  : undefined;
const per = side * side * 3;
const crops = new Float32Array(bytes.buffer, bytes.byteOffset, count * per);
const out = [];
for (let i = 0; i < count; ++i) {
  const input = tf.tensor4d(crops.slice(i * per, (i + 1) * per), [1, side, side, 3]);
  const result = [].concat(names ? model.execute(input, names) : model.execute(input));
  out.push(result.flatMap((r) => Array.from(r.dataSync())));
  tf.dispose([input, ...result]);
}
writeFileSync(outPath, JSON.stringify({ backend: tf.getBackend(), version: tf.version.tfjs, outputs: out }));
