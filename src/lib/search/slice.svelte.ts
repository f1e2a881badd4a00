// Search results belong to the repository they were asked of.
import type { GrepResult } from '../core/types';

export class SearchSlice {
  result = $state.raw<GrepResult | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);
}
