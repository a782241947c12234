// Runs DOSBox-X, compiled to WebAssembly by the npm package "emulators", headless
// under Node on a folder: every file below it is given to the emulator at the
// same relative path, DOSBox-X runs the configuration's [autoexec] from there,
// and when the file DONE_FILE appears every file is written back to the folder
// (disk images included), so that a run can be checked as after DOSBox.
//
//   node run_dosbox_x.js EMULATORS_DIST FOLDER DOSBOX_CONF DONE_FILE SECONDS
//
// Exit codes: 0 the run ended with DONE_FILE; 1 it did not end in time; 2 the
// emulator failed (a crash inside its WebAssembly code among them).
"use strict";
const fs = require("fs");
const path = require("path");

const [dist, folder, confFile, doneFile, seconds] = process.argv.slice(2);
require(path.resolve(dist, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = path.resolve(dist) + "/";

function filesBelow(top, relative = "") {
  const found = [];
  for (const entry of fs.readdirSync(path.join(top, relative), { withFileTypes: true })) {
    const name = path.posix.join(relative, entry.name);
    if (entry.isDirectory()) found.push(...filesBelow(top, name));
    else if (entry.isFile()) found.push(name);
  }
  return found;
}

// The emulator's file tree as "relative path" -> node, files only.
function filesOf(node, prefix = "", into = new Map()) {
  for (const child of node.nodes || []) {
    const name = prefix ? prefix + "/" + child.name : child.name;
    if (child.nodes) filesOf(child, name, into);
    else into.set(name, child);
  }
  return into;
}

async function main() {
  const init = [{ dosboxConf: fs.readFileSync(confFile, "latin1"), jsdosConf: { version: "8" } }];
  for (const name of filesBelow(folder)) {
    // A fresh array of its own: the emulator refuses views into Node's pool.
    init.push({ path: name, contents: new Uint8Array(fs.readFileSync(path.join(folder, name))) });
  }
  const ci = await emulators.dosboxXNode(init);
  const deadline = Date.now() + Number(seconds) * 1000;
  let files;
  for (;;) {
    files = filesOf(await ci.fsTree());
    if (files.has(doneFile)) break;
    if (Date.now() > deadline) {
      console.error(`run_dosbox_x: no ${doneFile} after ${seconds} s`);
      return 1;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  for (const name of files.keys()) {
    if (name.startsWith(".jsdos/")) continue;
    const target = path.join(folder, name);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, await ci.fsReadFile(name));
  }
  await ci.exit();
  return 0;
}

main().then(
  (code) => process.exit(code),
  (error) => {
    console.error("run_dosbox_x: the emulator failed:", error && error.stack ? error.stack : error);
    process.exit(2);
  });
process.on("uncaughtException", (error) => {
  console.error("run_dosbox_x: the emulator failed:", error && error.stack ? error.stack : error);
  process.exit(2);
});
