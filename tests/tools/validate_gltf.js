#!/usr/bin/env node
// Validates glTF files with the Khronos validator: prints every error and
// warning, and exits 1 if any file has an error (or cannot be read), else 0.
//   node tests/tools/validate_gltf.js FILE...
'use strict';

const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    // Our files embed everything; asking for another file is itself a fault.
    externalResourceFunction: (uri) => Promise.reject(new Error(`external resource requested: ${uri}`)),
  });
  const { numErrors, numWarnings, numInfos, messages } = report.issues;
  for (const message of messages) {
    if (message.severity <= 1) {
      const kind = message.severity === 0 ? 'error' : 'warning';
      console.log(`${file}: ${kind} ${message.code} at ${message.pointer || '-'}: ${message.message}`);
    }
  }
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos`);
  return numErrors === 0;
}

async function main(files) {
  if (files.length === 0) {
    console.error('usage: validate_gltf.js FILE...');
    return 2;
  }
  let ok = true;
  for (const file of files) {
    try {
      ok = (await validate(file)) && ok;
    } catch (error) {
      console.log(`${file}: cannot validate: ${error.message}`);
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

main(process.argv.slice(2)).then((code) => { process.exitCode = code; });
