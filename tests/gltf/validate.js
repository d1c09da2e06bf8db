// Runs the Khronos glTF Validator on each file named and prints every error
// and warning it reports; exits with 1 when there was any, 2 when a file
// cannot be read. Infos and hints are counted only.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function check(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        // Buffers are embedded: a file that reaches for another one is wrong.
        // Images of a .gltf are files of their own, beside or below it.
        externalResourceFunction: (uri) => {
            if (!/\.(png|jpe?g)$/i.test(uri)) return Promise.reject(new Error('external resource ' + uri));
            const at = path.resolve(path.dirname(file), decodeURIComponent(uri));
            return new Promise((resolve, reject) =>
                fs.readFile(at, (error, data) => (error ? reject(error) : resolve(new Uint8Array(data)))));
        },
    });
    const issues = report.issues;
    for (const message of issues.messages)
        if (message.severity <= 1)
            console.log(`${file}: ${message.severity === 0 ? 'error' : 'warning'} ${message.code} at ${message.pointer || '-'}: ${message.message}`);
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos, ${issues.numHints} hints`);
    return issues.numErrors + issues.numWarnings === 0;
}

(async () => {
    let clean = true;
    for (const file of process.argv.slice(2)) {
        try {
            clean = (await check(file)) && clean;
        } catch (e) {
            console.log(`${file}: cannot validate: ${e.message || e}`);
            process.exit(2);
        }
    }
    process.exit(clean ? 0 : 1);
})();
