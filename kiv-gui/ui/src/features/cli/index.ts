export { CliIntegrationTab } from "./cli-integration-tab";
