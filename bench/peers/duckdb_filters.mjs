// The filter, sort and column-information workloads of bench/filters_bench in DuckDB: the csv is
// loaded into a table once (untimed), then each repetition builds the result as a new table.
const CITIES = ['Berlin', 'Lisbon', 'Oslo'];

function sqlText(value) {
  return `'${value.replaceAll("'", "''")}'`;
}

async function loadMaster(connection, path) {
  await connection.run(`CREATE OR REPLACE TABLE master AS SELECT * FROM read_csv(${sqlText(path)})`);
}

async function resultRows(connection, select) {
  await connection.run(`CREATE OR REPLACE TABLE result AS ${select}`);
  const reader = await connection.runAndReadAll('SELECT count(*) FROM result');
  return Number(reader.getRows()[0][0]);
}

function onMaster(select) {
  return { prepare: loadMaster, run: (connection) => resultRows(connection, select) };
}

export const filterWorkloads = {
  filter_is_in: onMaster(
    `SELECT * FROM master WHERE city IN (${CITIES.map(sqlText).join(', ')})`),
  filter_only_contains: onMaster(`SELECT * FROM master WHERE comment ILIKE '%oak%'`),
  filter_greater_number: onMaster('SELECT * FROM master WHERE price > 5000'),
  // read_csv typed "created" as DATE when it loaded the file.
  filter_greater_date: onMaster(`SELECT * FROM master WHERE created > DATE '2010-06-30'`),
  // The first row of each code, in file order.
  filter_delete_duplicates: onMaster(
    'SELECT * FROM master WHERE rowid IN (SELECT min(rowid) FROM master GROUP BY code) ' +
      'ORDER BY rowid'),
  filter_char_extract: onMaster('SELECT * REPLACE (left(name, 3) AS name) FROM master'),
  sort_number: onMaster('SELECT * FROM master ORDER BY price'),
  sort_text: onMaster('SELECT * FROM master ORDER BY lower(name)'),
  sort_text_distinct: onMaster('SELECT * FROM master ORDER BY lower(code)'),
  sort_date: onMaster('SELECT * FROM master ORDER BY created'),
  // Distinct values (null counted as one) and empty cells of a text column.
  column_info_curr: onMaster(
    'SELECT count(DISTINCT comment) + max(CASE WHEN comment IS NULL THEN 1 ELSE 0 END), ' +
      "count(*) FILTER (WHERE comment IS NULL OR trim(comment) = '') FROM master"),
};
