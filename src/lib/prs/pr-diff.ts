// The rows of a pull request's diff: the rows every many-file diff is drawn
// with (a file's head two rows high, then its lines with their old and new
// numbers), made as they come into view.
import { fileRows, type FileRow, type FileRows } from '../diff/file-rows';
import type { PrFile } from '../core/types';

export type PrDiffRow = FileRow;
export type PrDiff = FileRows;

export const prDiff = (files: readonly PrFile[]): PrDiff => fileRows(files);

export function prDiffRows(files: readonly PrFile[]): PrDiffRow[] {
  const diff = prDiff(files);
  return diff.rowsAt(0, diff.count);
}
