// Search results belong to the repository they were asked of.
import type { GrepResult, StatusResult } from '../core/types';

export class SearchSlice {
  result = $state.raw<GrepResult | null>(null);
  loading = $state(false);
  error = $state<string | null>(null);
  // The refresh count and the status the latest search was started under:
  // what tells whether its hits may have moved since.
  readsAt = -1;
  statusAt: StatusResult | null = null;
}
