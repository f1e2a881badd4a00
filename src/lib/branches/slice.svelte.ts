// The branch area's part of the repository view: the sidebar's selected
// branch and a switch that local changes blocked. The lists come with the
// refresh (`app.repo.branches`, `stashes`, `tags`).
export class BranchSlice {
  selected = $state<{ name: string; remote: boolean } | null>(null);
  switchConflict = $state<{ branch: string; files: string[] } | null>(null);
}
