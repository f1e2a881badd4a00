export function readTestData(name: string): string;

export interface TestRepo {
  dir: string;
  git(...args: string[]): string;
  tryGit(...args: string[]): boolean;
  write(rel: string, text: string): void;
  read(rel: string): string;
  temp(text: string): string;
}

export function gitSandbox(): { root: string; repo(): TestRepo; cleanup(): void };
