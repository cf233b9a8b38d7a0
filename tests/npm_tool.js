// A test tool from npm (package.json), loaded from the source tree's
// node_modules. Where `npm ci` has not put it there, the test fails with
// one line that says so, not with Node's stack trace.
"use strict";
const path = require("node:path");

const root = path.join(__dirname, "..");

// Where `name` (a package, or a file in one) is.
function npmToolPath(name) {
    try {
        return require.resolve(name, { paths: [root] });
    } catch {
        const pkg = name.split("/").slice(0, name.startsWith("@") ? 2 : 1).join("/");
        console.error(`the npm package ${pkg} is not installed: run npm ci in ${root}`);
        process.exit(1);
    }
}

function npmTool(name) {
    return require(npmToolPath(name));
}

module.exports = { npmTool, npmToolPath };
