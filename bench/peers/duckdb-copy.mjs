// SPDX-License-Identifier: MIT
// Runs one SQL statement in an in-memory DuckDB with two threads:
//   node duckdb-copy.mjs "COPY (SELECT ...) TO '/dev/null' (FORMAT json)"
import { DuckDBInstance } from '@duckdb/node-api';

const sql = process.argv[2];
const db = await DuckDBInstance.create(':memory:', { threads: '2' });
const connection = await db.connect();
await connection.run(sql);
