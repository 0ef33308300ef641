// The DuckDB peer: runs one workload on one data file, single-threaded (or on the threads given),
// and prints one JSON line {"peer", "workload", "seconds": [one per repetition], "rows"}.
//
//   node duckdb.mjs [--threads=N] WORKLOAD FILE [REPETITIONS]
//
// A workload this peer does not have exits with code 3 (bench/peers/run shows it as skipped).
// To add one: a function in `workloads` that does the work and returns the row count, or an
// object {prepare, run} when reading the data must stay off the clock: prepare(connection, path)
// runs once, run(connection, path) is timed for each repetition.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { DuckDBInstance } from '@duckdb/node-api';

import { filterWorkloads } from './duckdb_filters.mjs';

const options = process.argv.slice(2).filter((arg) => arg.startsWith('--'));
const [workload, file, repetitionsText = '3'] = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const threadsOption = options.find((arg) => arg.startsWith('--threads='));
const threads = threadsOption ? threadsOption.slice('--threads='.length) : '1';

function sqlText(value) {
  return `'${value.replaceAll("'", "''")}'`;
}

// The table master loaded from the file, off the clock (for workloads that start from it).
async function loadMaster(connection, path) {
  await connection.run(`CREATE OR REPLACE TABLE master AS SELECT * FROM read_csv(${sqlText(path)})`);
}

// A query-builder workload (bench/query_bench.cpp) as SQL over master: its result is built in
// full as a table, and its row count returned.
function query(sql) {
  return {
    prepare: loadMaster,
    async run(connection) {
      await connection.run(`CREATE OR REPLACE TEMP TABLE result AS ${sql}`);
      const reader = await connection.runAndReadAll('SELECT count(*) FROM result');
      return Number(reader.getRows()[0][0]);
    },
  };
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
    prepare: loadMaster,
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
  query_group_aggregate: query(
    'SELECT city, sum(price), count(*), avg(price) FROM master GROUP BY city'),
  query_group_distinct: query(
    'SELECT city, name, count(DISTINCT code) FROM master GROUP BY city, name'),
  query_pivot_totals: query('PIVOT master ON city USING sum(price) GROUP BY name'),
  query_where_or: query("SELECT * FROM master WHERE city = 'Berlin' OR price > 9000"),
  query_order_two_keys: query('SELECT * FROM master ORDER BY city, price DESC'),
  query_group_two_keys: query(
    'SELECT city, name, sum(price), count(*), avg(price) FROM master GROUP BY city, name'),
  ...filterWorkloads,
};

if (!workload || !file) {
  console.error('usage: node duckdb.mjs [--threads=N] WORKLOAD FILE [REPETITIONS]');
  process.exit(2);
}
const entry = workloads[workload];
if (!entry) {
  console.error(`duckdb: no workload "${workload}"`);
  process.exit(3);
}

const instance = await DuckDBInstance.create(':memory:', { threads });
const connection = await instance.connect();
await connection.run(`SET threads=${Number(threads)}`);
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
