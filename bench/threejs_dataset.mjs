// The 3D dataset made with three.js, for bench/thread_ratios.py to time as a
// whole process beside Ossiform's: the BVH file read with three.js's
// BVHLoader, every frame posed from the clip's tracks, three.js's own forward
// kinematics (updateMatrixWorld) and one CSV line per frame of every joint's
// world position with 6 decimals, written to one file.
//
//   node threejs_dataset.mjs THREE_MODULE_DIR INPUT.bvh OUTPUT.csv
//
// THREE_MODULE_DIR is the node_modules/three folder of an `npm install three`
// (bench/install_comparisons.sh makes one).
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [threeDir, input, output] = process.argv.slice(2);
if (!threeDir || !input || !output) {
  console.error("usage: node threejs_dataset.mjs THREE_MODULE_DIR INPUT.bvh OUTPUT.csv");
  process.exit(2);
}
const { BVHLoader } = await import(
  pathToFileURL(path.join(threeDir, "examples/jsm/loaders/BVHLoader.js")).href);

const { skeleton, clip } = new BVHLoader().parse(readFileSync(input, "utf8"));
const bones = skeleton.bones;
const byName = new Map(bones.map((bone) => [bone.name, bone]));
// Each track holds one key per frame: "NAME.position" or "NAME.quaternion".
const tracks = clip.tracks.map((track) => {
  const [, name, property] = /^(.+)\.(position|quaternion)$/.exec(track.name);
  return { bone: byName.get(name), property, values: track.values, size: track.getValueSize() };
});
const frames = Math.min(...clip.tracks.map((track) => track.times.length));
const root = bones[0];
const lines = new Array(frames);
const fields = new Array(bones.length * 3);
for (let frame = 0; frame < frames; frame++) {
  for (const track of tracks) {
    const at = frame * track.size;
    if (track.property === "position")
      track.bone.position.set(track.values[at], track.values[at + 1], track.values[at + 2]);
    else
      track.bone.quaternion.set(track.values[at], track.values[at + 1], track.values[at + 2],
                                track.values[at + 3]);
  }
  root.updateMatrixWorld(true);
  for (let j = 0; j < bones.length; j++) {
    const m = bones[j].matrixWorld.elements;
    fields[3 * j] = m[12].toFixed(6);
    fields[3 * j + 1] = m[13].toFixed(6);
    fields[3 * j + 2] = m[14].toFixed(6);
  }
  lines[frame] = fields.join(",");
}
writeFileSync(output, lines.join("\n") + "\n");
