// The editor area's part of the repository view: folders made through the
// explorer that git cannot list yet (they hold no file). They belong to the
// repository they were made in, so one never shows in another's tree.
export class EditorSlice {
  pendingDirs = $state<string[]>([]);
}
