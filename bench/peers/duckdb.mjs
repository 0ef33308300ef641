// The DuckDB peer: runs one workload on one data file, single-threaded, and prints one JSON line
// {"peer", "workload", "seconds": [one per repetition], "rows"}.
//
//   node duckdb.mjs WORKLOAD FILE [REPETITIONS]
//
// A workload this peer does not have exits with code 3 (bench/peers/run shows it as skipped).
// To add one: a function in `workloads` that does the work and returns the row count, or an
// object {prepare, run} when reading the data must stay off the clock: prepare(connection, path)
// runs once, run(connection, path) is timed for each repetition.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { DuckDBInstance } from '@duckdb/node-api';

const [workload, file, repetitionsText = '3'] = process.argv.slice(2);

function sqlText(value) {
  return `'${value.replaceAll("'", "''")}'`;
}

const workloads = {
  // The master_file load: the whole csv into an in-memory table.
  async load(connection, path) {
    await connection.run(`CREATE OR REPLACE TABLE master AS SELECT * FROM read_csv(${sqlText(path)})`);
    const reader = await connection.runAndReadAll('SELECT count(*) FROM master');
    const rows = Number(reader.getRows()[0][0]);
    await connection.run('DROP TABLE master');
    return rows;
  },
  // Saving the loaded table as csv (header, commas, quotes only where needed).
  save_csv: {
    async prepare(connection, path) {
      await connection.run(`CREATE OR REPLACE TABLE master AS SELECT * FROM read_csv(${sqlText(path)})`);
    },
    async run(connection) {
      const folder = mkdtempSync(join(tmpdir(), 'duckdb-peer-'));
      try {
        await connection.run(`COPY master TO ${sqlText(join(folder, 'result.csv'))} (HEADER, DELIMITER ',')`);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
      const reader = await connection.runAndReadAll('SELECT count(*) FROM master');
      return Number(reader.getRows()[0][0]);
    },
  },
};

if (!workload || !file) {
  console.error('usage: node duckdb.mjs WORKLOAD FILE [REPETITIONS]');
  process.exit(2);
}
const entry = workloads[workload];
if (!entry) {
  console.error(`duckdb: no workload "${workload}"`);
  process.exit(3);
}

const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const connection = await instance.connect();
await connection.run('SET threads=1');
const run = typeof entry === 'function' ? entry : entry.run;
if (typeof entry !== 'function') await entry.prepare(connection, file);
const seconds = [];
let rows = 0;
for (let repetition = 0; repetition < Number(repetitionsText); repetition += 1) {
  const start = process.hrtime.bigint();
  rows = await run(connection, file);
  seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ peer: 'duckdb', workload, seconds, rows }));
