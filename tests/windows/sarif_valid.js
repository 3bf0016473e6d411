// sarif_valid.js - validates SARIF logs against the SARIF 2.1.0 schema that
// the npm package @microsoft/jest-sarif ships, with ajv 6, formats checked in
// full (so that an artifact's URI must be a URI reference):
//   node sarif_valid.js NODE_MODULES LOG...
// Prints what is wrong with each log; exits 1 when one is not valid.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, ...logs] = process.argv.slice(2);
const Ajv = require(path.join(modules, 'ajv'));
const schema = require(path.join(modules, '@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json'));
// The schema is written in draft 04, which names itself by "id".
const ajv = new Ajv({ schemaId: 'auto', format: 'full', allErrors: true });
ajv.addMetaSchema(require(path.join(modules, 'ajv/lib/refs/json-schema-draft-04.json')));
const validate = ajv.compile(schema);

let bad = 0;
for (const log of logs) {
  if (validate(JSON.parse(fs.readFileSync(log, 'utf8')))) continue;
  bad++;
  for (const e of validate.errors) console.log(`${log}: ${e.dataPath} ${e.message}`);
}
process.exit(bad === 0 ? 0 : 1);
