// Loads sql.js with its WebAssembly file from our own documents' folder.

import initSqlJs from 'sql.js';
import wasmUrl from 'sql.js/dist/sql-wasm-browser.wasm?url';

import { createBrowserSource, storageKey, testComputerName } from './browser';
import type { DataSource } from './source';

export async function openBrowserSource(): Promise<DataSource> {
  const SQL = await initSqlJs({ locateFile: () => wasmUrl });
  return createBrowserSource({ SQL, storage: window.localStorage, key: storageKey(testComputerName(location.search)) });
}
